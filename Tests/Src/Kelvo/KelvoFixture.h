/*
 * Gives each test its own folder, cleared settings and scripted answers, and leaves no stored
 * settings behind. SetUp runs before a test calls makeFrame, so the frame starts without stored
 * settings. TearDown closes the documents without questions, then destroys the frame while the
 * dialogs still exist, and removes the settings key last.
 */
#pragma once
// A frame with fresh settings and scripted dialogs, and script files in a
// temporary folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "Src/Kelvo/Main.h"
#include "Platform/SettingsStore.h"
#include "Tests/Support/ScriptedDialogs.h"

class KelvoFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::deleteKey(kelvo::registryKey());
        dialogs = std::make_unique<testsupport::ScriptedDialogs>();
    }
    void TearDown() override
    {
        // Null when a test made no frame or has destroyed it itself.
        if (frame) {
            for (kelvo::TASDocumentForm* doc : frame->documents())
                doc->closeWithoutQuery();
            frame.reset();
        }
        dialogs.reset();
        platform::SettingsStore::deleteKey(kelvo::registryKey());
    }

    kelvo::TMainForm& makeFrame()
    {
        // In a second call the new frame is built before the old one is destroyed, and references
        // to the old one become invalid.
        frame = std::make_unique<kelvo::TMainForm>();
        return *frame;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Needs a frame: call makeFrame first.
    QStringList titles() const
    {
        QStringList list;
        for (kelvo::TASDocumentForm* doc : frame->documents())
            list << doc->windowTitle();
        return list;
    }

    QTemporaryDir dir;
    std::unique_ptr<testsupport::ScriptedDialogs> dialogs;
    std::unique_ptr<kelvo::TMainForm> frame;
};
