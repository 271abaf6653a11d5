#pragma once
class QWidget;

namespace kelvora {

// The fixed hints of the left pane's buttons; any of them may be absent (null).
void _init_tooltips(QWidget* ocr_selected, QWidget* last_ocr, QWidget* mini_mode,
                    QWidget* remove_images);

}  // namespace kelvora
