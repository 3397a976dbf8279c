#pragma once
// For a target that needs a Qt application (fonts, text layout, URLs):
// included by the one source file of the target, it defines libFuzzer's
// start hook, which makes the application of type FUZZ_QT_APP (a
// QGuiApplication unless the target defines another before the include) on
// the offscreen platform, which needs no display, and the leak checker's
// exceptions.

#ifndef FUZZ_QT_APP
#include <QGuiApplication>
#define FUZZ_QT_APP QGuiApplication
#endif

#include <QSemaphore>
#include <QThreadPool>

// The font configuration library keeps what it looks up for the life of the
// process; that is a cache, not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static FUZZ_QT_APP app(*argc, *argv);
    // The leak checker stops every thread after an input that allocated more
    // than it freed; a thread being born or ending just then can crash its
    // tracer. So the renderer's pool threads are all made now and live for
    // the whole run.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    static QSemaphore arrived, leave;
    for (int i = 0; i < threads; ++i)
        pool->start([] {
            arrived.release();
            leave.acquire();
        });
    arrived.acquire(threads);
    leave.release(threads);
    return 0;
}
