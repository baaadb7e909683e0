// SPDX-License-Identifier: GPL-3.0-or-later
// A group box as the design draws it: an etched frame whose top line runs
// through the middle of the caption, the caption on the box's own colour,
// and nothing else darkening the inside.
#pragma once

#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT
  public:
    explicit TGroupBox(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};
