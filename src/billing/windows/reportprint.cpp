/*
 * Paints an HTML report page by page. The text is laid out once as one tall strip for the
 * printer's resolution, and the loop draws one page-high window of it after another, adding a
 * number below the text.
 */
#include "billing/windows/reportprint.h"

#include "core/backgroundwork.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>

namespace pbx {

ReportPrint printReportHtml(const QString& html, QPrinter* printer, const WorkControl& control)
{
    QTextDocument doc;
    doc.setHtml(html);
    // Looked at before the painter opens the printer, so a cancel here leaves no print job to
    // abort.
    if (control.cancelled())
        return ReportPrint::Cancelled;
    QPainter p(printer);
    if (!p.isActive())
        return ReportPrint::Failed;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    // Has to come before the page size and page count: line breaks, and with them the pages,
    // follow this device's resolution.
    layout->setPaintDevice(p.device());
    const int dpi = p.device()->logicalDpiY();
    // Centimetres to dots: at 600 dpi, 2 / 2.54 * 600 gives 472.
    const int margin = int((2 / 2.54) * dpi);
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    frame.setMargin(margin);
    doc.rootFrame()->setFrameFormat(frame);
    const QRectF body(0, 0, p.device()->width(), p.device()->height());
    doc.setPageSize(body.size());
    const QFont numberFont(doc.defaultFont(), p.device());
    const QFontMetrics numberMetrics(numberFont, p.device());
    const qreal numberY = body.height() - margin + numberMetrics.ascent() + 5 * dpi / 72.0;
    const int pages = doc.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (control.cancelled()) {
            printer->abort();
            return ReportPrint::Cancelled;
        }
        if (page > 0)
            printer->newPage();
        const QRectF view(0, page * body.height(), body.width(), body.height());
        p.save();
        p.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        p.setClipRect(view);
        layout->draw(&p, context);
        // Drops the shift and the clip, so the number is placed in sheet coordinates.
        p.restore();
        const QString number = QString::number(page + 1);
        p.setFont(numberFont);
        p.drawText(QPointF(body.width() - margin - numberMetrics.horizontalAdvance(number), numberY), number);
        control.report(page + 1, pages);
    }
    return ReportPrint::Printed;
}

} // namespace pbx
