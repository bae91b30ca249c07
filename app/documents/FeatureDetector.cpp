/*
 * Passes the parent on to QObject; the detecting is left to subclasses.
 */
#include "FeatureDetector.h"

FeatureDetector::FeatureDetector(QObject *parent)
    : QObject(parent)
{
}

FeatureDetector::~FeatureDetector() = default;
