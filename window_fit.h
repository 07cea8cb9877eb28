#ifndef WINDOW_FIT_H
#define WINDOW_FIT_H

// The forms were drawn for one Japanese font at one size; the fonts a
// desktop really has are often wider and taller. Each window the program
// opens is fitted to its font when it is shown (the main window only through
// its layouts, its drawings keep their places): the form's sizes stay the smallest, but no label, button or header gets less
// room than its text needs, and every layout gets the room its items ask
// for. Also an empty check box, which the dark tables would hide.

#include <QObject>

class QHeaderView;
class QWidget;

class CWindowFit : public QObject
{
    Q_OBJECT
public:
    explicit CWindowFit(QWidget *mainWindow);

    // A widget with this property true is a drawing whose pieces keep their
    // places: it and everything below it are left as they are (the whole
    // map's surface sets it by this name).
    static constexpr const char *kKeepsPlaces = "tznKeepsPlaces";

    // Grows the explicit sizes of window and its children that are too small
    // for their texts; the window itself to its layout's minimum. With
    // handPlaced, hand-placed children also widen their parents to their
    // extent (a form laid out by coordinates).
    static void FitToFont(QWidget *window, bool handPlaced = true);
    // Widens each header section that is narrower than its text.
    static void FitHeader(QHeaderView *header);
    // A check box on a dark cell keeps a light square to show its state.
    static void ShowColours(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The size a hand placed text widget was given, on the widget; on a
    // fitted window, its size when fitted.
    static constexpr const char *kFittedSize = "tznFittedSize";

    // The window at least as large as its contents need.
    static void FitWindow(QWidget *window, bool handPlaced);
    // Fits a hand placed widget of a fitted window again after a change of
    // its style.
    static void Refit(QWidget *widget);

    QWidget *m_mainWindow;
};

#endif
