#pragma once

#include <QString>

namespace pbx {

// One telecode row: the tariff of a dialled prefix. Rates in fen.
struct Tariff {
    QString code;
    QString addr;
    int type = 0;
    qint64 firsttime = 0;
    qint64 firstrate = 0;
    qint64 everytime = 0;
    qint64 everyrate = 0;
    qint64 handlefeefixed = 0;
};

} // namespace pbx
