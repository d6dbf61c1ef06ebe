#pragma once
// What a screen reader is told of the window's own controls. Qt names and
// drives its standard widgets itself; the knob, the picture button, the
// position strip and the meters get interfaces of their own here. Nothing
// is built or sent while no assistive technology listens.

#include <QString>

#include <functional>

class QWidget;

// Makes the interfaces of the window's own controls known to Qt; called by
// each of them when made (an interface, once asked for, is kept).
void InstallAccessibleFactory();

// A hint as a short name: the text before its key ("Play[H]") or its
// remarks ("Volume(右クリック=…)"); the whole hint when that leaves nothing.
QString HintName(const QString& hint);

// The widget's accessible name follows its hint from now on (the full hint
// stays its description), also when the hint is changed or translated.
void NameFromHint(QWidget* widget);

// Runs rename whenever the widget is told the application's language changed.
void OnLanguageChange(QWidget* widget, std::function<void()> rename);

// Tells a listening screen reader that the widget's name or value changed.
void AccessibleNameChanged(QWidget* widget);
void AccessibleValueChanged(QWidget* widget, int value);
