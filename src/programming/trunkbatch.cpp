#include "programming/trunkbatch.h"

#include "db/database.h"
#include "programming/commands.h"
#include "programming/trunkcommands.h"

namespace pbx {

namespace {
BatchStep allTrunks(
    Database& db, const QStringList& commands, const QStringList& columns, const QVariant& value)
{
    BatchStep s;
    s.commands = commands;
    QStringList sets;
    QVariantList params;
    for (const QString& c : columns) {
        sets << db.name(c) + QStringLiteral("=?");
        params << value;
    }
    s.statements << BatchStep::Statement {
        QStringLiteral("update trk set %1").arg(sets.join(QLatin1Char(','))), params
    };
    return s;
}
} // namespace

BatchPlan planTrunkBatch(
    const TrunkBatchFields& f, Database& db, const std::function<bool(const QString& number)>& knownExtension)
{
    BatchPlan plan;
    const auto refuse = [&plan](const QString& why) {
        plan.steps.clear();
        plan.refusal = why;
        return plan;
    };

    // 1. Dedicated-line extensions of every trunk.
    if (f.cancelLines)
        plan.steps << allTrunks(db, { cancelAllDedicatedLinesCommand() },
            { QStringLiteral("zx1"), QStringLiteral("zx2"), QStringLiteral("zx3"), QStringLiteral("zx4") },
            QStringLiteral("0"));
    // 2. IP prefix: digits kept as text, so a leading 0 stays.
    const QString ip = f.ipPrefix.trimmed();
    if (ip == QStringLiteral("清除")) {
        plan.steps << allTrunks(
            db, { allIpPrefixCommand(QString()) }, { QStringLiteral("fahaotype") }, QStringLiteral("0"));
    } else if (!ip.isEmpty()) {
        if (!isIpPrefix(ip))
            return refuse(QStringLiteral("对不起，只能是1到6位数"));
        plan.steps << allTrunks(db, { allIpPrefixCommand(ip) }, { QStringLiteral("fahaotype") }, ip);
    }
    // 3. Every trunk on or off.
    const QString onOff = f.allTrunks.trimmed();
    if (onOff == QStringLiteral("开"))
        plan.steps << allTrunks(db, allTrunksOnCommands(), { QStringLiteral("on") }, onOff);
    else if (onOff == QStringLiteral("关"))
        plan.steps << allTrunks(db, { allTrunksOffCommand() }, { QStringLiteral("on") }, onOff);
    else if (!onOff.isEmpty())
        return refuse(QStringLiteral("对不起,所有外线只能是开或关"));
    // 4. Incoming mode.
    const QString mode = f.incomingMode.trimmed();
    if (mode == QStringLiteral("电脑值班") || mode == QStringLiteral("人工值班"))
        plan.steps << allTrunks(db, { allIncomingModeCommand(mode == QStringLiteral("电脑值班")) },
            { QStringLiteral("hurutype") }, mode);
    else if (!mode.isEmpty())
        return refuse(QStringLiteral("对不起,呼入方式只能是电脑值班或人工值班"));
    // 5. Group.
    const QString groupText = f.group.trimmed();
    if (!groupText.isEmpty()) {
        bool ok = false;
        const int group = groupText.toInt(&ok, 10);
        if (!ok || group < 0 || group > 9)
            return refuse(QStringLiteral("对不起，只能是0到9组"));
        plan.steps << allTrunks(db, { allTrunkGroupCommand(group) }, { QStringLiteral("specgroup") }, group);
    }
    // 6, 7. The two ring extensions of computer-duty mode. A field emptied
    // by the operator clears the extension at the exchange; one that opened
    // empty and was left so sends nothing, as the exchange's value is not
    // known here and clearing it would undo what was set elsewhere.
    const QString rings[] = { f.ringExtension1.trimmed(), f.ringExtension2.trimmed() };
    const QString opened[] = { f.openedRingExtension1.trimmed(), f.openedRingExtension2.trimmed() };
    for (int which = 1; which <= 2; ++which) {
        const QString& number = rings[which - 1];
        if (number.isEmpty() && opened[which - 1].isEmpty())
            continue;
        if (!number.isEmpty() && !(isExtensionNumber(number) && knownExtension && knownExtension(number)))
            return refuse(QStringLiteral("对不起,没有此分机号"));
        BatchStep s;
        s.commands << ringExtensionCommand(which, number);
        plan.steps << s;
    }
    return plan;
}

} // namespace pbx
