// The meter panel: the two VU needles and the spectrum, driven by one tick.

#include <QFrame>
#include <QTimer>

#include "playlist/AudioObject.h"
#include "ui/MainForm.h"
#include "visual/AnalogMeter.h"
#include "visual/GaugePaintBox.h"
#include "visual/NamedColors.h"
#include "visual/SpectrumDisplay.h"

namespace {

constexpr float kFullScale = 32768.0f;
static_assert(TSpectrumDisplay::kValues == TAudioEngine::kFftSize);

// A VU meter as the window's design sets it; the rest keeps the meter's defaults.
TAnalogMeter* vuMeter(QWidget* parent, const char* name, const QString& caption, float lowZoneValue)
{
    auto* meter = new TAnalogMeter(parent);
    meter->setObjectName(QString::fromLatin1(name));
    meter->SetCaption(caption);
    meter->SetMin(0.0f);
    meter->SetMax(kFullScale);
    meter->SetAngularRange(90);
    meter->SetTickCount(10);
    meter->SetLowZoneValue(lowZoneValue);
    meter->SetHighZoneValue(29818.880859375f);
    meter->SetLowZoneColor(named_color::Green);
    meter->SetOKZoneColor(named_color::Navy);
    meter->SetKnobSize(10);
    meter->SetNeedleWidth(2);
    meter->SetShowTicksScale(false);
    meter->SetShowValue(false);
    meter->SetColor(QColor(0, 221, 0));
    // Set in place, as a stored form does: the layout keeps its text height of 8.
    QFont& font = meter->Font();
    font.setFamily(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    meter->FontColor() = named_color::WindowText();
    return meter;
}

}  // namespace

void TForm1::createMeters()
{
    // The meters are taller than the panel: their lowest rows are cut off.
    AnalogMeterL = vuMeter(pnlImage, "AnalogMeterL", QStringLiteral("VU(L)"), 4259.83984375f);
    AnalogMeterL->setGeometry(0, 0, 65, 50);
    AnalogMeterR = vuMeter(pnlImage, "AnalogMeterR", QStringLiteral("VU(R)"), 3276.80004882813f);
    AnalogMeterR->setGeometry(64, 0, 65, 50);
    GaugePaintBox = new TGaugePaintBox(pnlImage);
    GaugePaintBox->setObjectName(QStringLiteral("GaugePaintBox"));
    GaugePaintBox->setGeometry(130, 0, 130, 41);
    FSpectrum = std::make_unique<TSpectrumDisplay>(*GaugePaintBox);
}

// Once the panel is hidden or shows its empty display, the timer rests:
// twenty wake-ups a second that draw nothing would be all an idle player
// costs. Playing and showing the panel wake it.
void TForm1::TimerVUTimer()
{
    if (pnlImage->isHidden()) {
        restVuTimer();
        return;
    }
    if (FPlayer->State == TAudioEngine::kStatePlaying) {
        int right = 0;
        int left = 0;
        FPlayer->GetLevel(right, left);
        DisplayFFTBand();
        AnalogMeterL->SetValue(float(left));
        AnalogMeterR->SetValue(float(right));
    } else {
        ShowBackground();
        restVuTimer();
    }
}

void TForm1::restVuTimer()
{
    if (!TimerVU->isActive())
        return;  // a direct call, not a tick
    TimerVU->stop();
    FVuResting = true;
}

void TForm1::CreateBasicImage()
{
    FSpectrum->CreateBasicImage();
}

void TForm1::DisplayFFTBand()
{
    float spectrum[TSpectrumDisplay::kValues];
    FPlayer->GetFFTData(spectrum);
    FSpectrum->DisplayFFTBand(spectrum);
}

void TForm1::ShowBackground()
{
    FSpectrum->ShowBackground();
}
