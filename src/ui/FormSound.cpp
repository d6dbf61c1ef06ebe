// The sound panel: equaliser sliders, the flat button, the reverb box and
// the volume and pan knobs, and the stepping operations the keys use.

#include <QCheckBox>
#include <QSlider>

#include <algorithm>

#include "playlist/AudioObject.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/SpeedButton.h"

// Connects the sound controls to the player: a change of a slider, the reverb box or a knob ends
// in a call on FPlayer. The stepping functions and the flat button only move a control, so their
// effect reaches the player through the handlers connected here, and connectSound has to run
// first.
void TForm1::connectSound()
{
    for (QSlider* bar : TrackBars)
        connect(bar, &QSlider::valueChanged, this, [this, bar] { TrackBar0Change(bar); });
    connect(btnEqFlat, &TSpeedButton::clicked, this, [this] { btnEqFlatClick(); });
    connect(cbRev, &QCheckBox::clicked, this, [this] { cbRevClick(); });
    KnobVol->OnChange = [this](TKnob*) { KnobVolChange(); };
    KnobVol->OnMouseUp = [this](TKnob*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        KnobVolMouseUp(button);
    };
    KnobPan->OnChange = [this](TKnob*) { KnobPanChange(); };
    KnobPan->OnMouseDown = [this](TKnob*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        KnobPanMouseDown(button);
    };
}

// The top of a slider is its minimum: position -15 means +15 dB.
void TForm1::TrackBar0Change(QSlider* sender)
{
    // Tag is the slider's index into EqGains. A slider without that property reads as 0 and would
    // drive the first band.
    const int n = sender->property("Tag").toInt();
    EqGains[size_t(n)] = -sender->value();
    FPlayer->SetEqualizer(EqGains);
}

void TForm1::btnEqFlatClick()
{
    // QSlider signals only real changes, so the gains are sent once for each slider that was off
    // zero.
    for (QSlider* bar : TrackBars)
        bar->setValue(0);
}

void TForm1::cbRevClick()
{
    ReverbMix = cbRev->isChecked() ? 0 : -96;
    FPlayer->SetReverb(ReverbMix);
}

void TForm1::KnobVolChange()
{
    FPlayer->SetVolume(KnobVol->Position());
}

void TForm1::KnobVolMouseUp(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        KnobVol->SetPosition(50);
    else if (button == Qt::MiddleButton)
        KnobVol->SetPosition(0);
}

void TForm1::KnobPanChange()
{
    FPlayer->SetPan(KnobPan->Position());
}

void TForm1::KnobPanMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        KnobPan->SetPosition(0);
}

void TForm1::DecTrackBar(QSlider* bar)
{
    // At the minimum the value stays the same and no valueChanged follows, unlike a knob step,
    // which runs OnChange even at its end.
    bar->setValue(std::max(bar->value() - 1, bar->minimum()));
}

void TForm1::IncTrackBar(QSlider* bar)
{
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
}

void TForm1::IncKnob(TKnob* knob, int step)
{
    knob->SetPosition(std::min(knob->Position() + step, knob->Max()));
}

void TForm1::DecKnob(TKnob* knob, int step)
{
    knob->SetPosition(std::max(knob->Position() - step, knob->Min()));
}
