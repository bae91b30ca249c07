#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A home, XDG folders and a temporary folder of their own under one temporary folder, for this
// test process or for a child that re-runs the test program with "--child <scenario> ...".
class IsolatedEnvironment
{
public:
    struct ChildResult
    {
        bool finished = false;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    IsolatedEnvironment();

    bool isValid() const;
    QString home() const;
    QString dataHome() const;
    QString configHome() const;
    QString temporaryFolder() const;

    // The log folder that the program's names give under this environment's data home.
    QString logFolder() const;

    QProcessEnvironment processEnvironment() const;
    void applyToThisProcess() const;

    // How long a child may take before it counts as hung.
    static constexpr int ChildLimitMs = 300000;

    // Runs this test program as a child in this environment; variables with a null value are
    // removed, others set.
    ChildResult runChild(const QStringList &arguments,
                         const QMap<QString, QString> &variables = {}) const;

    // Sets the program's organisation and application names, as start-up does.
    static void useProgramNames();

private:
    QString folder(const QString &name) const;

    QTemporaryDir m_root;
};

// The main function of a test program whose tests run in an environment of their own, under
// the program's names.
#define GLIMORA_ISOLATED_TEST_MAIN(TestClass, ApplicationClass)                                    \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        const IsolatedEnvironment isolation;                                                       \
        isolation.applyToThisProcess();                                                            \
        IsolatedEnvironment::useProgramNames();                                                    \
        ApplicationClass app(argc, argv);                                                          \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
