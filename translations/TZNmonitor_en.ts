<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>TZNmonitor</name>
    <message>
        <source>ネットワークインターフェースを選択してください。</source>
        <translation>Select a network interface.</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>指定されたスナップショットファイルからの起動に失敗しました。</source>
        <translation>Could not start from the given snapshot file.</translation>
    </message>
</context>
</TS>
