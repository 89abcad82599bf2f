#pragma once
// The main window's status bar: fixed-width panels with sunken frames. One panel is owner-drawn;
// whenever the bar draws it, drawPanel reports the panel's rectangle.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace orbisko {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(std::vector<int> widths, QWidget* parent = nullptr);
    int panelCount() const { return static_cast<int>(widths_.size()); }
    QString panelText(int i) const { return texts_.value(i); }
    void setPanelText(int i, const QString& text);
    void setOwnerDrawn(int i) { ownerDrawn_ = i; }
    QRect panelRect(int i) const;
    std::function<void(int panel, const QRect& rect)> drawPanel;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<int> widths_;
    QStringList texts_;
    int ownerDrawn_ = -1;
};

} // namespace orbisko
