#pragma once

#include "ed25519Verify.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonArray>
#include <QObject>
#include <QString>

// Keeps the last sample manifest whose signature verified, in memory and in a cache folder, and
// refreshes it from the cloud file store. The manifest is a JSON array of samples, trusted only
// when its detached Ed25519 signature verifies under the verifier's public key. Lives on the GUI
// thread.
class SampleCaseVerifier : public QObject
{
    Q_OBJECT

public:
    // publicKey is the key the manifest's signer holds; the program uses the compiled-in one.
    explicit SampleCaseVerifier(QObject *parent = nullptr, const Ed25519PublicKey &publicKey = shippedPublicKey());

    // The key that this build trusts.
    static Ed25519PublicKey shippedPublicKey();

    // Puts the cached manifest in effect when its cached signature verifies; a cached pair that
    // fails verification is deleted.
    bool loadCachedManifest();
    // Downloads manifest and signature, verifies them, puts the manifest in effect and rewrites
    // the cache: true only when all of that happened. Cancelled when the verifier is deleted
    // first.
    QFuture<bool> refreshManifest();
    // The "sampleId" of the first sample whose "downloadURL" is url; empty when none is.
    QString sampleIdForDownloadUrl(const QString &url) const;
    // Whether a sample of the verified manifest has url as its "downloadURL".
    bool listsDownloadUrl(const QString &url) const;
    bool storeCachedManifest(const QByteArray &manifest, const QByteArray &signature) const;
    bool verifySignature(const QByteArray &message, const QByteArray &signature) const;

    static QString cacheFolder();

signals:
    void manifestReady();

private:
    bool adoptDownloaded(const QByteArray &manifest, const QByteArray &signature);
    void discardCache();

    const Ed25519PublicKey m_publicKey;
    QJsonArray m_manifest;
};
