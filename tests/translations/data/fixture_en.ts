<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Fixture</name>
    <message>
        <source>翻訳のあるテキスト</source>
        <translation>A translated text</translation>
    </message>
    <message>
        <source>%1に接続中...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>もうないテキスト</source>
        <translation>A text no longer in the code</translation>
    </message>
</context>
<context>
    <name>frmExport</name>
    <message>
        <source>書き出し</source>
        <translation>Export</translation>
    </message>
</context>
</TS>
