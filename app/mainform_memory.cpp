// The main window's memory image files (backup and restore) and the comparison of a read-back
// with the last write.
#include "errorreport.h"
#include "formzvacs.h"
#include "mainform.h"
#include "memoryfiles.h"
#include "pipeline.h"
#include "qimageview.h"
#include "ringwalk.h"
#include "verify.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace orbisko {

QString chooseMemoryImageFile(QWidget* parent, bool save)
{
    const QString filter = QStringLiteral("Obraz pamäte (*.bin)");
    if (save) {
        QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Uložiť obraz pamäte"), QString(), filter);
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".bin");
        return path;
    }
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Otvoriť obraz pamäte"), QString(), filter);
}

ConversionInputs TMainForm::conversionInputs() const
{
    ConversionInputs in;
    in.picture = pictureVersion_;
    in.crop = RadioButton_vyrez->isChecked();
    in.negativ = CheckBox_neg->isChecked();
    in.conversion = settings.conversion;
    in.bodyNaKruznicu = TrackBar2->value();
    in.geometry = wheelGeometry();
    return in;
}

void TMainForm::restoreWriteButton()
{
    if (!obrazokVlozeny && held_.origin() == HeldImages::Origin::File)
        Button_zvacs->setEnabled(true);
}

void TMainForm::compareReadBack()
{
    QStringList notes, details; // the panel is narrow: the whole sentences go into its tip
    if (const auto& expected = held_.expected()) {
        const ImageComparison c = compareImages(expected->data(), device.precitaneBajty.data());
        if (!c.equal())
            readBackMarks_ = differingCells(expected->data(), device.precitaneBajty.data());
        notes << QString::fromStdString(readBackStatusText(c));
        details << QStringLiteral("Overenie: ") + QString::fromStdString(comparisonText(c));
    }
    if (const std::size_t surplus = FormZvacs->engine().bytesAfterReply()) {
        notes << QString::fromStdString(surplusText(surplus));
        details << notes.back();
    }
    if (!notes.isEmpty()) {
        StatusBar1->setPanelText(0, notes.join(QStringLiteral("; ")));
        StatusBar1->setToolTip(details.join(QLatin1Char('\n')));
    }
}

void TMainForm::saveMemoryImage(const QString& path)
{
    const std::uint8_t* bytes = nullptr;
    switch (held_.latest()) {
    case HeldImages::Latest::None:
        showMessage(this, QApplication::applicationName(),
                    QStringLiteral("Nie je čo uložiť: prekonvertujte obrázok alebo prečítajte pamäť zariadenia."));
        return;
    case HeldImages::Latest::Written:
        bytes = device.bajty.data();
        break;
    case HeldImages::Latest::Read:
        bytes = device.precitaneBajty.data();
        break;
    }
    // Written beside the target and renamed over it: a failed save leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes), kImageBytes) != kImageBytes || !file.commit()) {
        showMessage(this, QApplication::applicationName(),
                    QStringLiteral("Obraz pamäte sa nepodarilo uložiť do súboru %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    StatusBar1->setPanelText(0, QStringLiteral("Uložené>>  ") + QFileInfo(path).fileName());
}

void TMainForm::openMemoryImage(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kImageBytes + 1); // a larger file is refused without reading it whole
    if (file.error() != QFileDevice::NoError) {
        showMessage(this, QApplication::applicationName(),
                    QStringLiteral("Súbor %1 sa nepodarilo otvoriť: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    if (bytes.size() != kImageBytes) {
        showMessage(this, QApplication::applicationName(),
                    QStringLiteral("Súbor %1 nie je obraz pamäte: obraz pamäte má presne 2048 bajtov.")
                        .arg(QDir::toNativeSeparators(path)));
        return;
    }
    std::copy(bytes.begin(), bytes.end(), device.bajty.begin());
    held_.opened();
    lastImageRead_ = false; // the ride shows the opened image

    pointsPerCircle();
    BitGrid cells{};
    Bitmap preview;
    drawMemoryImage(device.bajty.data(), settings, cells, preview);
    Image_bike->setPicture(toQImage(preview));
    StatusBar1->setPanelText(0, QStringLiteral("Pamäť>>  ") + QFileInfo(path).fileName());
    Button_zvacs->setEnabled(true);
}

void TMainForm::SaveImageActionClick()
{
    const QString path = SaveImageDialog();
    if (!path.isEmpty())
        saveMemoryImage(path);
}

void TMainForm::OpenImageActionClick()
{
    const QString path = OpenImageDialog();
    if (!path.isEmpty())
        openMemoryImage(path);
}

} // namespace orbisko
