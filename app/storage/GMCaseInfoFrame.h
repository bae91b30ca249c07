#pragma once

#include <QByteArray>

class QIODevice;

// The file frame around the enciphered case information: magic, version and payload length as
// big-endian 32-bit integers, then the payload from BigAES.
class GMCaseInfoFrame
{
public:
    static constexpr quint32 magic = 0xA0B0C0D0;
    static constexpr qint32 version = 200;
    static constexpr char corruptMessage[] = "Error: Case information data corrupt";

    GMCaseInfoFrame() = delete;

    // The frame of the enciphered JSON text. Enciphering an empty text fails and gives a frame
    // with an empty payload, which reads back as empty.
    static QByteArray encode(const QByteArray &json, const QByteArray &key);
    // The plain JSON text of the frame at the device's position. Any version is read. The
    // payload is what the device still holds up to the length field, none for a negative length.
    // Throws corruptMessage when the magic is wrong, which includes a device shorter than it.
    static QByteArray decode(QIODevice &device, const QByteArray &key);
};
