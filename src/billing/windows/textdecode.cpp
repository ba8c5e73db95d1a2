/*
 * Turns file bytes into text, trying UTF-8 before GBK.
 */
#include "billing/windows/textdecode.h"

#include "core/gbk.h"

#include <QStringDecoder>

namespace pbx {

QString decodeUtf8OrGbk(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // GBK text seldom forms valid UTF-8, so a decoding error selects GBK.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return Gbk::decode(bytes);
}

} // namespace pbx
