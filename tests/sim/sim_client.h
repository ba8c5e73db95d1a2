#pragma once

// A console stand-in for the simulator tests: collects what the exchange sends,
// cut into messages at every EB byte.

#include <QIODevice>
#include <QObject>
#include <QStringList>

class MessageReader : public QObject
{
public:
    explicit MessageReader(QIODevice *device) : m_device(device)
    {
        connect(device, &QIODevice::readyRead, this, [this] {
            for (char byte : m_device->readAll()) {
                m_buffer.append(byte);
                if (quint8(byte) == 0xEB) {
                    messages << QString::fromLatin1(m_buffer.toHex()).toUpper();
                    m_buffer.clear();
                }
            }
        });
    }

    QStringList messages;

private:
    QIODevice *m_device;
    QByteArray m_buffer;
};
