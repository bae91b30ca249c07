#pragma once

#include <QString>
#include <QVariant>

namespace WindowsLayer {

// The Windows registry as the program uses it: values read from the native view of the running
// process or from the 64-bit view, values written, keys cleared. Keys are written the Windows
// way, with the hive first and backslashes between the parts
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Cryptography").
//
// Here the registry is an INI file at a path that start-up or a test chooses, with one section
// tree per view. The machine identifier "MachineGuid", which Windows keeps only in the 64-bit
// view, comes from the machine-id file of the system when the store has none. All functions are
// safe to call from any thread.
class RegistryStore
{
public:
    enum class View { Native, Registry64 };

    // A missing value reads as an empty string.
    static QString readString(const QString &key, const QString &name, View view = View::Native);
    static void writeValue(const QString &key, const QString &name, const QVariant &value,
                           View view = View::Native);
    // Removes the key with its values and sub-keys.
    static void clearKey(const QString &key, View view = View::Native);

    static QString storeFilePath();
    static void setStoreFilePath(const QString &path);
    static QString machineIdFilePath();
    static void setMachineIdFilePath(const QString &path);
};

} // namespace WindowsLayer
