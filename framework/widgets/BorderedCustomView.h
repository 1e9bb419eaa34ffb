// A plain view framed by a light grey line one point wide inside its bounds.
#pragma once

#include <QWidget>

class BorderedCustomView : public QWidget {
 public:
  explicit BorderedCustomView(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};
