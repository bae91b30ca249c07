#pragma once

#include <QQuickItem>
#include <QString>

#include <functional>
#include <memory>

class PhotoPickerPlatformImpl;

// The item through which the photo import popover asks the platform for a photo from a source
// and learns the chosen file's path. It only fronts a platform implementation, made on first use
// and kept for the item's lifetime. GUI thread.
class GMPhotoPickerController : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString imagePath READ imagePath NOTIFY imagePathChanged)

public:
    enum Source {
        Camera = 0,
        PhotoLibrary = 1,
        FileProvider = 2,
    };
    Q_ENUM(Source)

    explicit GMPhotoPickerController(QQuickItem *parent = nullptr);
    ~GMPhotoPickerController() override;

    // The implementation's current path. Not const: the first read makes the implementation.
    QString imagePath();

public Q_SLOTS:
    // Whether the platform could show the source's picker.
    bool open(GMPhotoPickerController::Source source);

Q_SIGNALS:
    void imagePathChanged();

protected:
    // The platform's implementation; it calls imageAvailable whenever a new path is ready.
    virtual std::unique_ptr<PhotoPickerPlatformImpl> createPlatformImpl(std::function<void()> imageAvailable);

private:
    PhotoPickerPlatformImpl &platform();

    std::unique_ptr<PhotoPickerPlatformImpl> m_platform;
};
