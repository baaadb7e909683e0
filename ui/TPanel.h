// SPDX-License-Identifier: GPL-3.0-or-later
// A panel: a raised one-pixel bevel, a centred caption and a flat colour.
// It may hold other controls, as the timing panels do.
#pragma once

#include <QColor>
#include <QLabel>

class TPanel : public QLabel {
    Q_OBJECT
  public:
    explicit TPanel(QWidget *parent = nullptr);

    QColor Color() const;
    void SetColor(const QColor &c);
    QString Caption() const { return text(); }
    // The captions tell the operator about the keying: they change as it
    // is heard.
    void SetCaption(const QString &s);
};
