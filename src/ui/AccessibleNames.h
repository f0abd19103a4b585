#pragma once
// Names for assistive technology. Each focusable control in a grid of captions is named after
// the caption of its row and the caption above it in its column ("Primary 1A IP address"),
// and a row's caption becomes the buddy of its first field. Run again after the captions
// change (a language switch): the names follow them.

class QWidget;

void nameGridControls(QWidget* root);
