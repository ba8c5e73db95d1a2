// Writes the database creation script "dbsql.bpl" for a PostgreSQL server
// from the console's schema; the build ships its output with the program's
// default files, so the script and the schema code never drift apart. Like
// every text file of the console it is written in GBK.

#include "core/gbk.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pbx_dbscript OUTPUT\n");
        return 2;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    bool encoded = false;
    const QByteArray text = pbx::Gbk::encode(pbx::schema::schemaScript(pbx::DbConfig::Backend::Postgres), &encoded);
    if (!encoded) {
        std::fprintf(stderr, "pbx_dbscript: the script holds text GBK cannot write\n");
        return 1;
    }
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        std::fprintf(stderr, "pbx_dbscript: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
