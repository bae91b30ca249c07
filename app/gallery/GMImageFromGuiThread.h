#pragma once

#include <QFuture>
#include <QImage>

#include <functional>
#include <optional>

class QObject;

// For an image provider's loader thread: runs start on the thread of context (the GUI thread,
// where cases and canvases live and complete their image futures) and waits for the image of
// the future it answers, at most timeout milliseconds. Answers nothing when start answers no
// future, and an empty image when the future is cancelled or the time runs out, also when
// context is deleted before start runs. On context's own thread start runs directly.
std::optional<QImage> gmImageFromGuiThread(QObject *context,
                                           const std::function<std::optional<QFuture<QImage>>()> &start,
                                           int timeout);
