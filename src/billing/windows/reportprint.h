#pragma once

#include <QString>

class QPrinter;

namespace pbx {

struct WorkControl;

enum class ReportPrint { Printed, Cancelled, Failed };

// Lays the report's HTML out on the printer's pages (2 cm margins, the page
// number at the foot, as a text document prints) and paints them one after
// the other, telling control the pages done and looking at its cancel flag
// before each page; cancelled, the print run is aborted. Everything happens
// on the calling thread, which may be a worker thread: the document, its
// layout and its fonts are made and dropped there, and the printer (a file,
// a printer or a preview's) is only painted on.
ReportPrint printReportHtml(const QString& html, QPrinter* printer, const WorkControl& control);

} // namespace pbx
