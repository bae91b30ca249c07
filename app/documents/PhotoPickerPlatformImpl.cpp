/*
 * Defines the interface's virtual destructor once, outside the header.
 */
#include "documents/PhotoPickerPlatformImpl.h"

PhotoPickerPlatformImpl::~PhotoPickerPlatformImpl() = default;
