/*
 * Holds one process-wide flag in a relaxed atomic, which orders no other memory between the
 * threads using it.
 */
#include "render/OffscreenRender.h"

#include <atomic>

namespace LibVellum {

namespace {
std::atomic<bool> s_offscreenRender{false};
} // namespace

bool isOffscreenRender()
{
    return s_offscreenRender.load(std::memory_order_relaxed);
}

void setOffscreenRender(bool offscreen)
{
    s_offscreenRender.store(offscreen, std::memory_order_relaxed);
}

} // namespace LibVellum
