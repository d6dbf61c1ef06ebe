#pragma once
// The main window's playlist panel with real tracks in a temporary folder:
// what the list and the list box hold, drops as a file manager or a browser
// makes them, and hands that work the modal dialogs a command opens.

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QUrl>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "base/FileNameCodec.h"
#include "search/Sinkouwide.h"
#include "ui/PlaylistModel.h"

class PanelTest : public FormTest {
protected:
    // A one-second WAV at a path below the temporary folder; folders made.
    QString wav(const std::string& relative, double seconds = 1.0)
    {
        std::filesystem::create_directories(std::filesystem::path(dir.file(relative)).parent_path());
        track(relative, seconds);
        return DecodeFileName(QByteArray::fromStdString(dir.file(relative)));
    }
    QString folderPath(const std::string& relative) const
    {
        std::filesystem::create_directories(dir.file(relative));
        return DecodeFileName(QByteArray::fromStdString(dir.file(relative)));
    }
    QString textFile(const std::string& relative, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(dir.file(relative)).parent_path());
        testing_support::writeFile(dir.file(relative), text);
        return DecodeFileName(QByteArray::fromStdString(dir.file(relative)));
    }

    QStringList titles() const { return form->player().Playlist->Titles; }
    QStringList files() const { return form->player().Playlist->Files; }
    QStringList lines() const
    {
        QStringList out;
        const QAbstractItemModel* model = form->ListBox->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->index(i, 0).data().toString();
        return out;
    }
    int selected() const
    {
        const auto rows = form->ListBox->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    void select(int row)
    {
        form->ListBox->selectionModel()->setCurrentIndex(form->ListBox->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);
    }

    static QUrl fileUrl(const QString& path)
    {
        // As file managers write it: every byte that is not plain ASCII encoded.
        return QUrl::fromEncoded("file://" + EncodeFileName(path).toPercentEncoding("/"));
    }

    // A drag entering target, moving over it, then the drop; true when the
    // window took it.
    // The names are handled once the drop is over, at the next event pump.
    bool drop(QWidget* target, QMimeData* mime, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDragMoveEvent move(at.toPoint() + QPoint(1, 1), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        QDropEvent dropped(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        EXPECT_EQ(dropped.dropAction(), Qt::CopyAction) << "a drop is never a move";
        const bool accepted = dropped.isAccepted();
        QApplication::processEvents();
        return accepted;
    }
    bool dropFiles(const QStringList& paths, QWidget* target = nullptr)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << fileUrl(path);
        QMimeData mime;
        mime.setUrls(urls);
        return drop(target ? target : form.get(), &mime);
    }

    // Runs act on the first modal dialog of class T, from inside the event
    // loop that dialog runs; gives up after many event pumps without one.
    template <typename T>
    static void whenModal(std::function<void(T&)> act, int pumps = 100000)
    {
        QMetaObject::invokeMethod(
            qApp,
            [act, pumps] {
                if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget()))
                    act(*dialog);
                else if (pumps > 0)
                    whenModal<T>(act, pumps - 1);
            },
            Qt::QueuedConnection);
    }

    // The texts a dialog's combo boxes show (a file dialog's file types).
    static QStringList comboTexts(const QWidget& dialog)
    {
        QStringList texts;
        for (const QComboBox* combo : dialog.findChildren<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        return texts;
    }

    // Whether act opens a modal dialog (closed again at once).
    static bool opensModal(const std::function<void()>& act)
    {
        bool opened = false;
        QMetaObject::invokeMethod(
            qApp,
            [&opened] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    opened = true;
                    modal->close();
                }
            },
            Qt::QueuedConnection);
        act();
        QApplication::processEvents();
        return opened;
    }

    // Runs act once a search shows its progress dialog (at the finder's
    // first event pump).
    static void whenSearching(std::function<void()> act, int pumps = 100000)
    {
        QMetaObject::invokeMethod(
            qApp,
            [act, pumps] {
                if (TDlgSinkouwide::FindWindow())
                    act();
                else if (pumps > 0)
                    whenSearching(act, pumps - 1);
            },
            Qt::QueuedConnection);
    }
};
