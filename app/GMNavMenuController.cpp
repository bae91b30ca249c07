/*
 * Answers each question by asking the document controller at the moment of the call, so with no
 * controller set all three answers are false.
 */
#include "GMNavMenuController.h"

#include "controllers/GMCaseDocumentController.h"
#include "storage/GMCaseFile.h"
#include "storage/RequiredImageType.h"

GMNavMenuController::GMNavMenuController(QObject *parent)
    : QObject(parent)
{
}

GMNavMenuController::~GMNavMenuController() = default;

bool GMNavMenuController::hasActiveCase() const
{
    return m_documentController && m_documentController->activeCaseFile();
}

bool GMNavMenuController::activeCaseHasMainPhoto() const
{
    return m_documentController && m_documentController->isStandardPhotoSet(RequiredFrontal);
}

bool GMNavMenuController::activeCaseHasScaleCalibration() const
{
    if (!m_documentController)
        return false;
    // Holding the shared pointer keeps the case file alive between the null test and the call on
    // it.
    const std::shared_ptr<GMCaseFile> caseFile = m_documentController->activeCaseFile();
    return caseFile && caseFile->isScaleCalibrationSet();
}

void GMNavMenuController::setDocumentController(GMCaseDocumentController *controller)
{
    m_documentController = controller;
}
