// The message manager's file work below the window: what a copy keeps, and that links and
// names reaching out of OldMessages never lead a command outside it.
#include "common/testSupport.h"
#include "folders/messageFiling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using messageFiling::FileFailure;
using messageFiling::FilingResult;

class tst_messageFiling : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;
    QString path(const QString &relative) const { return QDir(dir->path()).filePath(relative); }
    // QVERIFY in a void helper records the failure and returns from the helper only. The calling
    // test goes on.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QVERIFY(testSupport::writeAll(path(relative), bytes));
    }
    // Hidden and system entries are listed too, sorted by name. Links show up as entries of their
    // own, so a leftover file or a link changes the result.
    QStringList entriesIn(const QString &relative) const
    {
        return QDir(path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        // Each test gets a fresh temporary tree, and deleting it in cleanup removes everything the
        // test made.
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkpath("OldMessages/Trash"));
        // outside/secret.mes is what the tests' links point at. It still being there, unchanged,
        // shows that no command reached outside OldMessages.
        write("outside/secret.mes", "outside");
    }
    void cleanup()
    {
        delete dir;
        dir = nullptr;
    }

    void copyKeepsTimeAndRights()
    {
        write("OldMessages/a.mes", "new");
        QFile source(path("OldMessages/a.mes"));
        QVERIFY(source.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther));
        // The modification time is set five days back, so a copy stamped with the time of copying
        // would differ.
        const QDateTime written = QDateTime::currentDateTime().addDays(-5);
        QVERIFY(source.open(QIODevice::ReadWrite) &&
                source.setFileTime(written, QFileDevice::FileModificationTime));
        source.close();
        // An existing target is replaced by copyMessage. moveMessage below refuses in the same
        // case.
        write("OldMessages/Trash/a.mes", "old");
        QVERIFY(messageFiling::copyMessage(path("OldMessages/a.mes"), path("OldMessages/Trash/a.mes")).ok());
        const QFileInfo copy(path("OldMessages/Trash/a.mes"));
        QCOMPARE(testSupport::readAll(copy.filePath()), "new");
        QCOMPARE(copy.lastModified(), written);
        QCOMPARE(copy.permissions(), QFileInfo(source).permissions());
        // Only a.mes is left in Trash, so the copy leaves no temporary file beside it.
        QCOMPARE(entriesIn("OldMessages/Trash"), QStringList{"a.mes"});
    }

    void failedCopyLeavesTheTarget_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("source is a link") << "OldMessages/link.mes"
                                          << "OldMessages/Trash/b.mes";
        QTest::newRow("source missing") << "OldMessages/none.mes"
                                        << "OldMessages/Trash/b.mes";
        QTest::newRow("target folder missing") << "OldMessages/a.mes"
                                               << "OldMessages/Gone/a.mes";
    }
    void failedCopyLeavesTheTarget()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        write("OldMessages/a.mes", "a");
        write("OldMessages/Trash/b.mes", "kept");
        // The link is made in every row, but only the first row copies from it.
        QVERIFY(QFile::link(path("outside/secret.mes"), path("OldMessages/link.mes")));
        const FilingResult r = messageFiling::copyMessage(path(source), path(target));
        QCOMPARE(r.kind(), FileFailure::Failed);
        QVERIFY(!r.error().isEmpty());
        // Whatever the cause, a failed copy must add nothing to Trash and leave b.mes with its
        // bytes.
        QCOMPARE(entriesIn("OldMessages/Trash"), QStringList{"b.mes"});
        QCOMPARE(testSupport::readAll(path("OldMessages/Trash/b.mes")), "kept");
    }

    void moveNeverReplaces()
    {
        write("OldMessages/a.mes", "new");
        write("OldMessages/Trash/a.mes", "old");
        // moveMessage reports Taken when the target name exists, and both files keep their own
        // bytes.
        QCOMPARE(
            messageFiling::moveMessage(path("OldMessages/a.mes"), path("OldMessages/Trash/a.mes")).kind(),
            FileFailure::Taken);
        QCOMPARE(testSupport::readAll(path("OldMessages/a.mes")), "new");
        QCOMPARE(testSupport::readAll(path("OldMessages/Trash/a.mes")), "old");
    }

    void emptyTrashErasesNoLinks()
    {
        write("OldMessages/Trash/a.mes", "a");
        write("OldMessages/Trash/.hidden.mes", "hidden");
        QVERIFY(QFile::link(path("outside/secret.mes"), path("OldMessages/Trash/link.mes")));
        // emptyTrash erases the plain files, the hidden one included. It leaves the link in place,
        // and the file outside is untouched.
        QVERIFY(messageFiling::emptyTrash(path("OldMessages/Trash")).ok());
        QCOMPARE(entriesIn("OldMessages/Trash"), QStringList{"link.mes"});
        QCOMPARE(entriesIn("outside"), QStringList{"secret.mes"});
    }

    void removeActsOnlyOnAFolderInsideOldMessages_data()
    {
        QTest::addColumn<QString>("name");
        // The names are: empty, the two dot names, a path climbing out, the built-in Sent and
        // Trash, and Out, which is a link to a folder outside.
        for (const char *name : {"", ".", "..", "../outside", "Sent", "Trash", "Out"})
            QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name);
    }
    void removeActsOnlyOnAFolderInsideOldMessages()
    {
        QFETCH(QString, name);
        write("OldMessages/Sent/s.mes", "s");
        write("OldMessages/Trash/t.mes", "t");
        write("OldMessages/m.mes", "m");
        // A link to a folder outside, in the place of a user folder.
        QVERIFY(QFile::link(path("outside"), path("OldMessages/Out")));
        const QStringList before = entriesIn("OldMessages");
        // removeFolder is given the temporary root as its base and must refuse every name. The
        // listings show nothing removed, also nothing through the link.
        QCOMPARE(messageFiling::removeFolder(path(""), name).kind(), FileFailure::Failed);
        QCOMPARE(entriesIn("OldMessages"), before);
        QCOMPARE(entriesIn("OldMessages/Sent"), QStringList{"s.mes"});
        QCOMPARE(entriesIn("OldMessages/Trash"), QStringList{"t.mes"});
        QCOMPARE(entriesIn("outside"), QStringList{"secret.mes"});
        // makeFolder must refuse the same names and leave OldMessages as it was.
        QCOMPARE(messageFiling::makeFolder(path(""), name).kind(), FileFailure::Failed);
        QCOMPARE(entriesIn("OldMessages"), before);
    }
};

QTEST_MAIN(tst_messageFiling)
#include "tst_messageFiling.moc"
