#pragma once

class QThreadPool;

// The application's own pool for CPU-heavy work (scene reading and writing, computer-vision
// images), apart from Qt's global pool. Created on first use from any thread, named "gmCpuPool",
// destroyed at exit after its running tasks finish.
QThreadPool *gmCpuPool();

// The pool's thread count for a machine's ideal thread count: never below two, so that one long
// task cannot hold up every other.
int gmCpuPoolThreadCount(int idealThreadCount);
