#pragma once

#include <QObject>
#include <QPointer>

class GMCaseDocumentController;

// Tells a navigation menu which steps the open case allows: whether a case is open, whether it
// has its frontal photo, and whether its scale is calibrated. It reads the answers from the
// document controller each time and keeps nothing else; its change signals are not emitted, so a
// menu asks again when the document controller reports a change.
class GMNavMenuController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasActiveCase READ hasActiveCase NOTIFY activeCaseChanged)
    Q_PROPERTY(bool activeCaseHasMainPhoto READ activeCaseHasMainPhoto NOTIFY activeCaseHasMainPhotoChanged)
    Q_PROPERTY(bool activeCaseHasScaleCalibration READ activeCaseHasScaleCalibration
                   NOTIFY activeCaseHasScaleCalibrationChanged)

public:
    explicit GMNavMenuController(QObject *parent = nullptr);
    ~GMNavMenuController() override;

    bool hasActiveCase() const;
    bool activeCaseHasMainPhoto() const;
    bool activeCaseHasScaleCalibration() const;

public slots:
    // Kept as a guarded pointer: the answers turn false once that controller is gone.
    void setDocumentController(GMCaseDocumentController *controller);

signals:
    void activeCaseChanged();
    void activeCaseHasMainPhotoChanged();
    void activeCaseHasScaleCalibrationChanged();

private:
    QPointer<GMCaseDocumentController> m_documentController;
};
