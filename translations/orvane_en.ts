<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>BuiltinSynth</name>
    <message>
        <source>SoundFontのファイルではありません</source>
        <translation>It is not a SoundFont file</translation>
    </message>
    <message>
        <source>壊れているか、読めない形式のSoundFontです</source>
        <translation>The SoundFont is damaged, or of a kind that cannot be read</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>使い方: %1 [オプション] [SONG]</source>
        <translation>Usage: %1 [options] [SONG]</translation>
    </message>
    <message>
        <source>%1: %2
使い方は &apos;%1 --help&apos; で確かめてください。
</source>
        <translation>%1: %2
Try &apos;%1 --help&apos;.
</translation>
    </message>
    <message>
        <source>マウスで音楽を作ります。SONG がなければメインメニューから始まり、
SONG (Orvane の曲ファイル .ovs) があれば、その曲を読み込んだ
プレイヤーを開き、すぐに再生できます。</source>
        <translation>Makes music with the mouse. Without SONG it starts on the main menu;
with SONG, an Orvane song file (.ovs), it opens the Player with that song
loaded, ready to play.</translation>
    </message>
    <message>
        <source>このヘルプを表示して終わります。</source>
        <translation>Show this help and end.</translation>
    </message>
    <message>
        <source>バージョンを表示して終わります。</source>
        <translation>Show the version and end.</translation>
    </message>
    <message>
        <source>プレイヤーで開く Orvane の曲ファイル (.ovs)。</source>
        <translation>An Orvane song file (.ovs) to open in the Player.</translation>
    </message>
    <message>
        <source>曲は一度に一つしか開けません</source>
        <translation>one song at a time</translation>
    </message>
    <message>
        <source>曲のファイル名が空です</source>
        <translation>the song&apos;s name is empty</translation>
    </message>
    <message>
        <source>開いた音の出力とその設定を標準エラー出力に書きます。</source>
        <translation>Write the sound output opened and how it runs to standard error.</translation>
    </message>
</context>
<context>
    <name>Composer</name>
    <message>
        <source>ファイルを名前を付けて保存する</source>
        <translation>Save Song As</translation>
    </message>
    <message>
        <source>Orvane Songファイル(*.ovs)</source>
        <translation>Orvane Song (*.ovs)</translation>
    </message>
    <message>
        <source>ファイルを保存できませんでした: </source>
        <translation>Could not save the file: </translation>
    </message>
    <message>
        <source>次の自作スタイルは読み込めませんでした。ほかのスタイルはそのまま使えます。</source>
        <translation>These styles of your own could not be loaded. The other styles play as before.</translation>
    </message>
    <message>
        <source>録音をディスクに控えられませんでした。この録音はまだどこにも保存されていません。</source>
        <translation>The take could not be kept on disk. It is not saved anywhere yet.</translation>
    </message>
    <message>
        <source>録音は消えていません。キャンセルしても、次に Orvane を起動したときに保存できます。</source>
        <translation>The take is not lost. If you cancel, you can save it the next time Orvane starts.</translation>
    </message>
    <message>
        <source>この録音はディスクに控えられていません。キャンセルすると失われます。</source>
        <translation>This take is not kept on disk. If you cancel, it is lost.</translation>
    </message>
    <message>
        <source>イントロ予約</source>
        <translation>Intro armed</translation>
    </message>
    <message>
        <source>イントロ</source>
        <translation>Intro</translation>
    </message>
    <message>
        <source>フィルイン予約</source>
        <translation>Fill-in next</translation>
    </message>
    <message>
        <source>フィルイン</source>
        <translation>Fill-in</translation>
    </message>
    <message>
        <source>エンディング予約</source>
        <translation>Ending next</translation>
    </message>
    <message>
        <source>エンディング</source>
        <translation>Ending</translation>
    </message>
</context>
<context>
    <name>DefaultMidiSystem</name>
    <message>
        <source>Orvane自身のMIDIポートを開けません</source>
        <translation>Orvane's own MIDI ports cannot be opened</translation>
    </message>
    <message>
        <source>SoundFontが見つかりません</source>
        <translation>No SoundFont was found</translation>
    </message>
    <message>
        <source>SoundFontを読み込めません: </source>
        <translation>The SoundFont cannot be read: </translation>
    </message>
</context>
<context>
    <name>InstrumentNames</name>
    <message>
        <source>Program %1</source>
        <translation>Program %1</translation>
    </message>
    <message>
        <source>楽器名のファイルが見つかりません。<byte value="xd"/>
%1<byte value="xd"/>
楽器名の代わりにプログラム番号を表示します。</source>
        <translation>The file of instrument names was not found.<byte value="xd"/>
%1<byte value="xd"/>
Program numbers are shown in place of the names.</translation>
    </message>
    <message>
        <source>楽器名のファイルに楽器名が %1 個しかありません (%2 個必要です)。<byte value="xd"/>
%3<byte value="xd"/>
足りない楽器名の代わりにプログラム番号を表示します。</source>
        <translation>The file of instrument names holds only %1 names (%2 are needed).<byte value="xd"/>
%3<byte value="xd"/>
Program numbers are shown in place of the missing names.</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>ベータ版につき、使用できない機能、エラーがありますので、あらかじめご了承ください。</source>
        <translation>This is a beta version: some features may not work yet, and errors may occur. Thank you for your understanding.</translation>
    </message>
    <message>
        <source>上のメニューからアイコンを選んでください</source>
        <translation>Choose an icon from the menu above</translation>
    </message>
    <message>
        <source>新しい曲の作曲を行います</source>
        <translation>Compose a new song</translation>
    </message>
    <message>
        <source>作曲した曲を再生します</source>
        <translation>Play back the songs you have composed</translation>
    </message>
    <message>
        <source>プログラムの設定を行います</source>
        <translation>Change the program&apos;s settings</translation>
    </message>
    <message>
        <source>ソフトの情報を表示します</source>
        <translation>Show information about this program</translation>
    </message>
    <message>
        <source>Veltrano Homepageを表示します</source>
        <translation>Visit the Veltrano Homepage</translation>
    </message>
</context>
<context>
    <name>Player</name>
    <message>
        <source>OVS File(*.ovs)</source>
        <translation>OVS File (*.ovs)</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Playing</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>読み込めなかった行があります: %1 行 (最初は %2 行目)</source>
        <translation>Lines that could not be read: %1 (the first is line %2)</translation>
    </message>
    <message>
        <source>1 曲に入るのは %1 イベントまでです</source>
        <translation>A song holds at most %1 events</translation>
    </message>
    <message>
        <source>ファイルを読み込めませんでした</source>
        <translation>Could not read the file</translation>
    </message>
    <message>
        <source>ファイルを開く</source>
        <translation>Open Song</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>Not a regular file</translation>
    </message>
</context>
<context>
    <name>RtMidiPorts</name>
    <message>
        <source>そのMIDIポートはもうありません</source>
        <translation>That MIDI port is no longer there</translation>
    </message>
    <message>
        <source>MIDIポートが開きませんでした</source>
        <translation>The MIDI port did not open</translation>
    </message>
</context>
<context>
    <name>SongExport</name>
    <message>
        <source>WAVファイルに書き出しています…</source>
        <translation>Writing the WAV file…</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Standard MIDI File (*.mid)</source>
        <translation>Standard MIDI File (*.mid)</translation>
    </message>
    <message>
        <source>WAV audio (*.wav)</source>
        <translation>WAV audio (*.wav)</translation>
    </message>
    <message>
        <source>曲が長すぎるため、WAVファイルに書き出せません: </source>
        <translation>The song is too long for a WAV file: </translation>
    </message>
    <message>
        <source>SoundFontを読み込めないため、WAVファイルに書き出せません: </source>
        <translation>Could not write the WAV file: the SoundFont cannot be loaded: </translation>
    </message>
    <message>
        <source>ファイルを保存できませんでした: </source>
        <translation>Could not save the file: </translation>
    </message>
    <message>
        <source>フォルダです</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>SoundFontが見つからないため、WAVファイルに書き出せません。</source>
        <translation>Could not write the WAV file: no General MIDI SoundFont was found.</translation>
    </message>
    <message>
        <source>設定ファイル (orvane.ini) の [SYNTH] の SOUNDFONT に、General MIDI の SoundFont を指定してください。</source>
        <translation>Name one with SOUNDFONT in the [SYNTH] group of the settings file (orvane.ini).</translation>
    </message>
</context>
<context>
    <name>SoundFontLoad</name>
    <message>
        <source>SoundFontを読み込んでいます: </source>
        <translation>Loading the SoundFont: </translation>
    </message>
</context>
<context>
    <name>SoundSettings</name>
    <message>
        <source>サウンドの設定を開くプログラムがインストールされていません。<byte value="xd"/>
次のどれかをインストールしてください:<byte value="xd"/>
</source>
        <translation>No program for the sound settings is installed.<byte value="xd"/>
Please install one of these:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>サウンドの設定を開くプログラムを起動できませんでした:<byte value="xd"/>
</source>
        <translation>Could not start the sound settings:<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>TakeRecovery</name>
    <message>
        <source>保存されていない録音があります。<byte value="xd"/>
今すぐ保存しますか？</source>
        <translation>A recording was not saved.<byte value="xd"/>
Save it now?</translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>最新版のプログラムがないか調べています...</source>
        <translation>Looking for a newer version...</translation>
    </message>
    <message>
        <source>インターネット接続の準備をしています...</source>
        <translation>Preparing the Internet connection...</translation>
    </message>
    <message>
        <source>%1に接続中...</source>
        <translation>Connecting to %1...</translation>
    </message>
    <message>
        <source>最新版をチェックしています...</source>
        <translation>Checking for the latest version...</translation>
    </message>
    <message>
        <source>ダウンロード完了...</source>
        <translation>Download complete...</translation>
    </message>
    <message>
        <source>利用可能な最新版はありません.</source>
        <translation>No newer version is available.</translation>
    </message>
    <message>
        <source>アップデートチェックに失敗しました</source>
        <translation>The update check failed.</translation>
    </message>
    <message>
        <source>新しいバージョンのOrvaneを利用できます。<byte value="xd"/>
今すぐダウンロードしますか？</source>
        <translation>A new version of Orvane is available.<byte value="xd"/>
Do you want to download it now?</translation>
    </message>
    <message>
        <source>アップデート</source>
        <translation>Update</translation>
    </message>
</context>
<context>
    <name>UserStyles</name>
    <message>
        <source>ファイルがありません</source>
        <translation>the file is missing</translation>
    </message>
    <message>
        <source>ファイルを読めません</source>
        <translation>the file cannot be read</translation>
    </message>
    <message>
        <source>%1 文字目の「%2」は使えません（使える文字: %3）</source>
        <translation>character %1, “%2”, is not allowed here (allowed: %3)</translation>
    </message>
    <message>
        <source>%1 文字あります。パターンの行は %2 文字です</source>
        <translation>%1 characters long; a pattern line has %2</translation>
    </message>
    <message>
        <source>行がありません。このファイルには %1 行のパターンが要ります</source>
        <translation>the line is missing; this file needs %1 pattern lines</translation>
    </message>
    <message>
        <source>名前がありません</source>
        <translation>the name is empty</translation>
    </message>
    <message>
        <source>%1 の %2 行目: %3</source>
        <translation>%1, line %2: %3</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます（%1 バイトまで）</source>
        <translation>The file is too large (%1 bytes at most)</translation>
    </message>
    <message>
        <source>名前が長すぎます（%1 文字まで）</source>
        <translation>The name is too long (%1 characters at most)</translation>
    </message>
    <message>
        <source>%1 文字あります。この行は %2 文字（1 小節）か %3 文字（2 小節）で、どの行も 1 行目と同じ長さです</source>
        <translation>It has %1 characters. This line has %2 (one bar) or %3 (two bars), and every line is as long as the first</translation>
    </message>
</context>
<context>
    <name>frmConfig</name>
    <message>
        <source>Config</source>
        <translation>Config</translation>
    </message>
    <message>
        <source>MIDI再生デバイス</source>
        <translation>MIDI Output</translation>
    </message>
    <message>
        <source>MIDI入力デバイス</source>
        <translation>MIDI Input</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Orvaneの出力ポートのみ (ほかの音は出さない)</source>
        <translation>Orvane&apos;s own output port only (no other sound)</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SoundFont (*.sf2 *.sf3)</source>
        <translation>SoundFont (*.sf2 *.sf3)</translation>
    </message>
    <message>
        <source>内蔵シンセサイザーのSoundFont</source>
        <translation>SoundFont of the built-in synthesizer</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>その他…</source>
        <translation>Other…</translation>
    </message>
    <message>
        <source>SoundFontを選ぶ</source>
        <translation>Choose a SoundFont</translation>
    </message>
    <message>
        <source>SoundFontが見つかりません</source>
        <translation>No SoundFont was found</translation>
    </message>
    <message>
        <source>SoundFontを読み込めないため、音は変わりません: </source>
        <translation>The SoundFont cannot be loaded, so the sound stays as it was: </translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>内蔵シンセサイザーの再生先: %1 (遅延 %2 ms)</source>
        <translation>Built-in synthesizer plays to: %1 (latency %2 ms)</translation>
    </message>
    <message>
        <source>内蔵シンセサイザーの再生先: %1</source>
        <translation>Built-in synthesizer plays to: %1</translation>
    </message>
</context>
<context>
    <name>frmHowTo</name>
    <message>
        <source>操作方法</source>
        <translation>How to Play</translation>
    </message>
    <message>
        <source>作業スペース</source>
        <translation>Play Area</translation>
    </message>
    <message>
        <source>主旋律及び伴奏を操作します。中心からの距離で音程が変化します。また、中心からの角度によって伴奏のコードが変化します。マウスの左ボタンを押している間は主旋律が演奏され、話すと演奏はストップします。青い枠が表示されているコードはコード進行上推奨されるコードです。</source>
        <translation>Play the melody and steer the accompaniment. The distance from the centre sets the pitch, the direction the chord. Hold the left button to sound the melody; release it to stop. Chords framed in blue are the recommended next chords.</translation>
    </message>
    <message>
        <source>コード</source>
        <translation>Chord</translation>
    </message>
    <message>
        <source>現在の伴奏のコードが表示されます。</source>
        <translation>Shows the chord now playing.</translation>
    </message>
    <message>
        <source>テンポ</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>現在の伴奏のテンポが表示されます。キーボードの↑キー、↓キーで調整できます。</source>
        <translation>Shows the tempo. Adjust it with the ↑ and ↓ keys.</translation>
    </message>
    <message>
        <source>伴奏パターン</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>現在の伴奏のパターンが表示されます。キーボードの←キー、→キーで変更できます。</source>
        <translation>Shows the accompaniment&apos;s pattern. Change it with the ← and → keys.</translation>
    </message>
    <message>
        <source>カウンター</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>演奏開始からの時間が表示されます。</source>
        <translation>Shows the time since you started playing.</translation>
    </message>
    <message>
        <source>演奏開始・演奏終了</source>
        <translation>Start / Stop</translation>
    </message>
    <message>
        <source>演奏・録音を開始・終了するためのボタンです。</source>
        <translation>Start and stop playing and recording.</translation>
    </message>
    <message>
        <source>OPTION</source>
        <translation>OPTION</translation>
    </message>
    <message>
        <source>主旋律の楽器を変更できます。</source>
        <translation>Sets the melody instrument.</translation>
    </message>
    <message>
        <source>キーボードによるショートカット</source>
        <translation>Keyboard Shortcuts</translation>
    </message>
    <message>
        <source>[F1]...FREE MODEの開始 [F2]...RECORD開始 [F3]...FREE MODE/RECORDの終了</source>
        <translation>[F1]...Start FREE MODE  [F2]...Start RECORD  [F3]...Stop FREE MODE/RECORD</translation>
    </message>
    <message>
        <source>For More Information</source>
        <translation>For More Information</translation>
    </message>
    <message>
        <source>[F4]...フィルイン [F5]...エンディング [F6]...イントロの予約・解除</source>
        <translation>[F4]...Fill-in [F5]...Ending [F6]...Arm or disarm the intro</translation>
    </message>
</context>
<context>
    <name>frmOption</name>
    <message>
        <source>主旋律の楽器</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>モード</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>1～ : 鍵盤楽器  9～ : 半音階打楽器</source>
        <translation>1: Piano  9: Chromatic Percussion</translation>
    </message>
    <message>
        <source>16～ : オルガン  25～ : ギター/ベース</source>
        <translation>16: Organ  25: Guitar/Bass</translation>
    </message>
    <message>
        <source>41～ : ストリングス/オーケストラ</source>
        <translation>41: Strings/Orchestra</translation>
    </message>
    <message>
        <source>49～ : アンサンブル 57～ : 金管楽器</source>
        <translation>49: Ensemble  57: Brass</translation>
    </message>
    <message>
        <source>65～ : 木管楽器 81～ : シンセサウンド</source>
        <translation>65: Woodwinds  81: Synth</translation>
    </message>
    <message>
        <source>105～ : 民族楽器 113～ : 打楽器</source>
        <translation>105: Ethnic  113: Percussive</translation>
    </message>
    <message>
        <source>121～ : 効果音</source>
        <translation>121: Sound Effects</translation>
    </message>
    <message>
        <source>LOADING...</source>
        <translation>LOADING...</translation>
    </message>
    <message>
        <source>Soundのセットアップ</source>
        <translation>Sound Settings</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>スタンダード</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>ロック</source>
        <translation>Rock</translation>
    </message>
    <message>
        <source>ジャズ</source>
        <translation>Jazz</translation>
    </message>
    <message>
        <source>OPTION</source>
        <translation>OPTION</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>D♭</source>
        <translation>D♭</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>E♭</source>
        <translation>E♭</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>F♯</source>
        <translation>F♯</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>A♭</source>
        <translation>A♭</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B♭</source>
        <translation>B♭</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>キー</source>
        <translation>Key</translation>
    </message>
</context>
<context>
    <name>frmPlayer</name>
    <message>
        <source>ファイルを開く</source>
        <translation>Open Song</translation>
    </message>
    <message>
        <source>再生</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>MIDI/WAVファイルに書き出す…</source>
        <translation>Export as MIDI/WAV…</translation>
    </message>
    <message>
        <source>曲を書き出す</source>
        <translation>Export Song</translation>
    </message>
</context>
<context>
    <name>frmUpdateCheck</name>
    <message>
        <source>Update Checker</source>
        <translation>Update Checker</translation>
    </message>
</context>
<context>
    <name>modMidiControl</name>
    <message>
        <source>MIDIデバイスオープンに失敗しました</source>
        <translation>Could not open the MIDI device.</translation>
    </message>
</context>
</TS>
