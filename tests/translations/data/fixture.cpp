// Texts the translation check must catch: one without a translation, one
// whose translation lost its placeholder, and a tr() that finds no context.
void Texts() {
    Tr("Fixture", "翻訳のあるテキスト");
    TrQ("Fixture", "翻訳のないテキスト");
    Tr("Fixture", "%1に接続中...");
}

class frmExport : public QWidget {
  public:
    frmExport() { setWindowTitle(tr("書き出し")); }
};
