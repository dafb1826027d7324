#pragma once
// Names and texts from outside (file, folder, tag and watch names,
// transcripts) are shown as their characters, never read as markup: once
// installed, every label the product left to guess its format (Qt's
// default) shows plain text, message boxes' and tooltips' labels too. A
// label that shows the product's own rich text says so with Qt::RichText
// and escapes what it quotes (QString::toHtmlEscaped).
//
//   QApplication app(argc, argv);
//   showLabelsAsPlainText(app);   // before the first window
//
// Main thread only.

class QCoreApplication;
class QLabel;

namespace tovrin {

// Installs the application-wide filter; a second call does nothing.
void showLabelsAsPlainText(QCoreApplication& application);

// The same rule for one label, for views shown without the filter (tests,
// pictures): a label left to guess shows plain text.
void showAsPlainText(QLabel* label);

}  // namespace tovrin
