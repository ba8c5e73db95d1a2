#include "core/messages.h"
#include "core/programfolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(pbx::applicationTitle());
    const QString dir = pbx::ProgramFolder::resolve(app.arguments(), QApplication::applicationDirPath());
    if (dir.isEmpty())
        return 1;
    pbx::ProgramFolder::set(dir);
    return 0;
}
