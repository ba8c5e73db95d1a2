#pragma once

// Reads an .xls back through libfreexl, a reader that shares no code with
// the writer, so the tests see the workbook as another program would.

#include <QString>
#include <QVariant>

#include <freexl.h>

struct XlsSheet
{
    bool ok = false;
    unsigned int rows = 0;
    unsigned short columns = 0;
    unsigned int codePage = 0;
    const void *handle = nullptr;

    explicit XlsSheet(const QString &path)
    {
        if (freexl_open(path.toLocal8Bit().constData(), &handle) != FREEXL_OK)
            return;
        if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
            return;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            return;
        freexl_get_info(handle, FREEXL_BIFF_CODEPAGE, &codePage);
        ok = true;
    }
    ~XlsSheet()
    {
        if (handle)
            freexl_close(handle);
    }
    XlsSheet(const XlsSheet &) = delete;
    XlsSheet &operator=(const XlsSheet &) = delete;

    // Invalid for an empty cell, a double for a number, a QString for a text.
    QVariant cell(unsigned int row, unsigned short column) const
    {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, row, column, &v) != FREEXL_OK)
            return QStringLiteral("<read error>");
        switch (v.type) {
        case FREEXL_CELL_INT:
            return double(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return v.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(v.value.text_value);
        case FREEXL_CELL_NULL:
            return QVariant();
        default:
            return QStringLiteral("<unexpected type>");
        }
    }
};
