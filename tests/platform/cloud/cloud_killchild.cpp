// Commits document writes and uploads files on a backend until it kills itself with SIGKILL at
// a moment drawn from the seed it is given: the writes of a crashed program, for the crash test
// to inspect.
// Usage: cloud_killchild <backend folder> <uid> <seed>

#include "firebase/app.h"
#include "firebase/firestore.h"
#include "firebase/storage.h"
#include "KillChildUploads.h"
#include "localcloud/Backend.h"
#include "localcloud/Device.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace firebase::firestore;

namespace {

// A value whose every character repeats n, so that a partly stored field shows.
FieldValue filler(int64_t n)
{
    return FieldValue::String(std::string(4096, char('a' + n % 26)));
}

void waitFor(const firebase::FutureBase &future)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    future.OnCompletion([&](const firebase::FutureBase &) {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString uid = QString::fromLocal8Bit(argv[2]);
    QRandomGenerator random(QByteArray(argv[3]).toUInt());
    const int killAfterUs = random.bounded(2'000, 150'000);

    localcloud::Backend *backend = localcloud::Backend::open(folder);
    localcloud::Device::SignIn signIn;
    signIn.uid = uid;
    backend->currentDevice()->setSignIn(signIn);
    std::thread([killAfterUs] {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        std::raise(SIGKILL);
    }).detach();

    firebase::App *app = firebase::App::Create();
    Firestore *firestore = Firestore::GetInstance(app);
    firebase::storage::Storage *storage = firebase::storage::Storage::GetInstance(app);
    const DocumentReference counter = firestore->Document("kill/counter");
    int64_t committed = 0;
    for (;;) {
        // A transaction of three documents, and a queued write that must commit whole later.
        waitFor(firestore->RunTransaction([&](Transaction &transaction, std::string &message) {
            Error error = kErrorOk;
            const int64_t next = transaction.Get(counter, &error, &message).Get("n").integer_value() + 1;
            if (error != kErrorOk)
                return error;
            transaction.Set(counter, {{"n", FieldValue::Integer(next)}, {"fill", filler(next)}});
            transaction.Set(firestore->Document("kill/entry_" + std::to_string(next)), {{"n", FieldValue::Integer(next)}});
            transaction.Set(firestore->Document("kill/mirror"),
                            {{"nested", FieldValue::Map({{"n", FieldValue::Integer(next)}, {"fill", filler(next)}})}},
                            SetOptions::Merge());
            committed = next;
            return kErrorOk;
        }));
        const int64_t n = random.bounded(1, 1'000'000);
        firestore->Document("kill/queued").Set({{"n", FieldValue::Integer(n)}, {"fill", filler(n)}});

        const QByteArray content = killchild::content(committed);
        firebase::storage::Metadata metadata;
        metadata.set_content_type(killchild::contentType(committed).toUtf8().constData());
        waitFor(storage->GetReference(killchild::objectPath(committed).toUtf8().constData())
                    .PutBytes(content.constData(), size_t(content.size()), metadata));
    }
}
