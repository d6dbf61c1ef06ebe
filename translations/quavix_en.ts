<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>EqFile</name>
    <message>
        <source>%1 行より多い</source>
        <translation>found more than %1</translation>
    </message>
    <message>
        <source>%1 行</source>
        <translation>found %1</translation>
    </message>
    <message>
        <source>%1 バンドのはずが %2</source>
        <translation>%1 bands expected, %2</translation>
    </message>
</context>
<context>
    <name>GlobalShortcuts</name>
    <message>
        <source>再生／一時停止</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>次の曲</source>
        <translation>Next track</translation>
    </message>
    <message>
        <source>前の曲</source>
        <translation>Previous track</translation>
    </message>
</context>
<context>
    <name>TAddressDlg</name>
    <message>
        <source>http・https・ftp・cdda・file のアドレス(一行に一つ)</source>
        <translation>http, https, ftp, cdda or file addresses (one a line)</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>アドレスを開く</source>
        <translation>Open an address</translation>
    </message>
</context>
<context>
    <name>TDlgSinkouwide</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>ここにURLリンクをドロップ</source>
        <translation>Drop URL links here</translation>
    </message>
    <message>
        <source>イコライザーをフラットにする[P]</source>
        <translation>Flatten the equalizer [P]</translation>
    </message>
    <message>
        <source>パネル表示選択[W]</source>
        <translation>Choose panels [W]</translation>
    </message>
    <message>
        <source>Volume(右クリック=中程度、中ボタンクリック=0)</source>
        <translation>Volume (right-click = half, middle-click = 0)</translation>
    </message>
    <message>
        <source>Pan(右クリックでセンタリング)</source>
        <translation>Pan (right-click to center)</translation>
    </message>
    <message>
        <source>リバーブ音響効果</source>
        <translation>Reverb</translation>
    </message>
    <message>
        <source>イコライザー(低音～高音)</source>
        <translation>Equalizer (bass to treble)</translation>
    </message>
    <message>
        <source>音声ファイルを開く[O](右クリックでフォルダ一括オープン[F])</source>
        <translation>Open files [O] (right-click: open a folder [F])</translation>
    </message>
    <message>
        <source>プレイリストクリア[C]</source>
        <translation>Clear the playlist [C]</translation>
    </message>
    <message>
        <source>プレイリスト保存[S]</source>
        <translation>Save the playlist [S]</translation>
    </message>
    <message>
        <source>単曲リピート</source>
        <translation>Repeat one</translation>
    </message>
    <message>
        <source>プレイリスト画面大きさ変更</source>
        <translation>Playlist height</translation>
    </message>
    <message>
        <source>選択した曲を上へ移動[U]</source>
        <translation>Move up [U]</translation>
    </message>
    <message>
        <source>選択した曲を下へ移動[D]</source>
        <translation>Move down [D]</translation>
    </message>
    <message>
        <source>選択した曲をリストから削除[Q]</source>
        <translation>Remove from the list [Q]</translation>
    </message>
    <message>
        <source>選択した名前変更[R]</source>
        <translation>Rename [R]</translation>
    </message>
    <message>
        <source>ダブルクリックで選曲</source>
        <translation>Double-click to play</translation>
    </message>
    <message>
        <source>全パネル非表示</source>
        <translation>No panels</translation>
    </message>
    <message>
        <source>EQパネル表示</source>
        <translation>EQ panel</translation>
    </message>
    <message>
        <source>プレイリスト表示</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>VUパネル表示</source>
        <translation>VU panel</translation>
    </message>
    <message>
        <source>EQパネル + プレイリスト表示</source>
        <translation>EQ panel + playlist</translation>
    </message>
    <message>
        <source>EQパネル + VUパネル表示</source>
        <translation>EQ panel + VU panel</translation>
    </message>
    <message>
        <source>VUパネル表示 + プレイリスト</source>
        <translation>VU panel + playlist</translation>
    </message>
    <message>
        <source>全パネル表示</source>
        <translation>All panels</translation>
    </message>
    <message>
        <source>最前面表示</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>readme_quavix.txt 表示</source>
        <translation>Show readme_quavix.txt</translation>
    </message>
    <message>
        <source>readme_quavix.txtを開く(&amp;O)</source>
        <translation>&amp;Open readme_quavix.txt</translation>
    </message>
    <message>
        <source>Quavixを終了する(&amp;Q)</source>
        <translation>&amp;Quit Quavix</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>FLAC・Opus・AAC なども再生</source>
        <translation>Play FLAC, Opus, AAC and more</translation>
    </message>
    <message>
        <source>タグの曲名を表示</source>
        <translation>Titles from tags</translation>
    </message>
    <message>
        <source>シャッフル再生</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>マウスホイールでつまみを回す</source>
        <translation>Mouse wheel turns the knobs</translation>
    </message>
    <message>
        <source>位置バーのドラッグでシーク</source>
        <translation>Drag the position bar to seek</translation>
    </message>
    <message>
        <source>リプレイゲイン</source>
        <translation>ReplayGain</translation>
    </message>
    <message>
        <source>使わない</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>トラック</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>アルバム</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>プリアンプ</source>
        <translation>Preamp</translation>
    </message>
    <message>
        <source>クリップ防止</source>
        <translation>Prevent clipping</translation>
    </message>
    <message>
        <source>言語 / Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>次回の起動から English で表示します / English from the next start</source>
        <translation>English from the next start</translation>
    </message>
    <message>
        <source>次回の起動から日本語で表示します / Japanese from the next start</source>
        <translation>Japanese from the next start</translation>
    </message>
    <message>
        <source>音楽ファイルを開く</source>
        <translation>Open music files</translation>
    </message>
    <message>
        <source>フォルダ一括オープン(どれか一つファイルを選べばOKです)</source>
        <translation>Open a folder (pick any one file in it)</translation>
    </message>
    <message>
        <source>音楽ファイル検索中</source>
        <translation>Looking for music files</translation>
    </message>
    <message>
        <source>%1 %2の %3 曲は追加されませんでした(オプションで再生できます)</source>
        <translation>%1%2 not added: %3 (Options can play them)</translation>
    </message>
    <message>
        <source>など</source>
        <translation> etc.</translation>
    </message>
    <message>
        <source>ファイル検索中</source>
        <translation>Looking for files</translation>
    </message>
    <message>
        <source>プレイリストを保存する</source>
        <translation>Save the playlist</translation>
    </message>
    <message>
        <source>読めません</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>空のファイルです</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>大きすぎます(1 MB まで)</source>
        <translation>too large (1 MB at most)</translation>
    </message>
    <message>
        <source>バイナリファイルです</source>
        <translation>not a text file</translation>
    </message>
    <message>
        <source>イコライザーの形式ではありません</source>
        <translation>not an equalizer file</translation>
    </message>
    <message>
        <source>値が不正です</source>
        <translation>bad value</translation>
    </message>
    <message>
        <source>途中で切れています</source>
        <translation>cut short</translation>
    </message>
    <message>
        <source>イコライザープリセット</source>
        <translation>Equalizer presets</translation>
    </message>
    <message>
        <source>現在の設定を保存...</source>
        <translation>Save current settings...</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>読み込み...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>イコライザープリセットの保存</source>
        <translation>Save equalizer preset</translation>
    </message>
    <message>
        <source>プリセットの名前</source>
        <translation>Preset name</translation>
    </message>
    <message>
        <source>イコライザープリセット「%1」を保存しました</source>
        <translation>Equalizer preset “%1” saved</translation>
    </message>
    <message>
        <source>イコライザープリセットを保存できません: 名前がありません</source>
        <translation>Equalizer preset not saved: no name</translation>
    </message>
    <message>
        <source>イコライザープリセットを保存できません: %1 個までです</source>
        <translation>Equalizer preset not saved: %1 at most</translation>
    </message>
    <message>
        <source>イコライザープリセットを保存できません: 書き込めません</source>
        <translation>Equalizer preset not saved: cannot write</translation>
    </message>
    <message>
        <source>イコライザープリセット「%1」を削除しました</source>
        <translation>Equalizer preset “%1” deleted</translation>
    </message>
    <message>
        <source>イコライザープリセット「%1」を削除できません</source>
        <translation>Equalizer preset “%1” cannot be deleted</translation>
    </message>
    <message>
        <source>イコライザープリセットを読み込む</source>
        <translation>Import equalizer preset</translation>
    </message>
    <message>
        <source>イコライザー (*.[eE][qQ][fF] *.[qQ]1 *.[fF][eE][qQ] *.[tT][xX][tT])</source>
        <translation>Equalizer (*.[eE][qQ][fF] *.[qQ]1 *.[fF][eE][qQ] *.[tT][xX][tT])</translation>
    </message>
    <message>
        <source>イコライザープリセットを読み込み中: %1</source>
        <translation>Importing equalizer preset: %1</translation>
    </message>
    <message>
        <source>イコライザープリセットを読み込めません: %1: %2</source>
        <translation>Equalizer preset not imported: %1: %2</translation>
    </message>
    <message>
        <source>イコライザープリセット「%1」を読み込みました</source>
        <translation>Equalizer preset “%1” imported</translation>
    </message>
    <message>
        <source>%1 個のうち %2 個をプリセットに追加</source>
        <translation>%2 of %1 added to the presets</translation>
    </message>
    <message>
        <source>プリセットには保存できませんでした</source>
        <translation>not kept as a preset</translation>
    </message>
    <message>
        <source>±15 dB を超えるバンドは ±15 dB にしました</source>
        <translation>bands beyond ±15 dB set to ±15 dB</translation>
    </message>
    <message>
        <source>、</source>
        <translation>; </translation>
    </message>
    <message>
        <source>プリアンプ %1 は ±15 dB を超えるため使いませんでした</source>
        <translation>preamp %1 not used: beyond ±15 dB</translation>
    </message>
    <message>
        <source>プリアンプ %1 は使いませんでした: リプレイゲインが「使わない」のときは効きません</source>
        <translation>preamp %1 not used: it works only with ReplayGain on</translation>
    </message>
    <message>
        <source>リプレイゲインのプリアンプを %1 にしました</source>
        <translation>ReplayGain preamp set to %1</translation>
    </message>
    <message>
        <source>スリープタイマー</source>
        <translation>Sleep timer</translation>
    </message>
    <message>
        <source>%1分後</source>
        <translation>In %1 minutes</translation>
    </message>
    <message>
        <source>この曲の終わり</source>
        <translation>At the end of this track</translation>
    </message>
    <message>
        <source>リストの終わり</source>
        <translation>At the end of the list</translation>
    </message>
    <message>
        <source>解除</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>スリープまで </source>
        <translation>Sleep in </translation>
    </message>
    <message>
        <source>この曲の終わりでスリープ</source>
        <translation>Sleep at the end of this track</translation>
    </message>
    <message>
        <source>リストの終わりでスリープ</source>
        <translation>Sleep at the end of the list</translation>
    </message>
    <message>
        <source>サウンドサーバーに接続できません</source>
        <translation>Cannot reach the sound server</translation>
    </message>
    <message>
        <source>(%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>ja</source>
        <comment>the language of the texts</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>グローバルショートカット（メディアキー）</source>
        <translation>Global shortcuts (media keys)</translation>
    </message>
    <message>
        <source>イコライザー %1</source>
        <translation>Equaliser %1</translation>
    </message>
    <message>
        <source>プレイリスト</source>
        <translation>Playlist</translation>
    </message>
    <message>
        <source>スペクトラム</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>再生操作</source>
        <translation>Transport</translation>
    </message>
    <message>
        <source>再生位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>音量とイコライザー</source>
        <translation>Volume and equaliser</translation>
    </message>
    <message>
        <source>メーター</source>
        <translation>Meters</translation>
    </message>
    <message>
        <source>プレイリスト画面</source>
        <translation>Playlist panel</translation>
    </message>
    <message>
        <source>プレイリスト操作</source>
        <translation>Playlist buttons</translation>
    </message>
    <message>
        <source>選択した曲の操作</source>
        <translation>Selected entry</translation>
    </message>
    <message>
        <source>テキストが長すぎるため追加しませんでした(64 KB 未満まで)</source>
        <translation>The text was too long to add (it must be under 64 KB)</translation>
    </message>
    <message>
        <source>追加できるアドレスがありません(http・https・ftp・cdda・file)</source>
        <translation>No address to add (http, https, ftp, cdda, file)</translation>
    </message>
    <message>
        <source>%1 行はアドレスとして読めないため追加しませんでした</source>
        <translation>%1 line(s) not read as addresses were not added</translation>
    </message>
    <message>
        <source>「Drop URL」のクリックと貼り付けでアドレスを追加</source>
        <translation>Add addresses by a click or a paste on &quot;Drop URL&quot;</translation>
    </message>
    <message>
        <source>アドレスを開く…</source>
        <translation>Open an address…</translation>
    </message>
    <message>
        <source>出力先</source>
        <translation>Output device</translation>
    </message>
    <message>
        <source>既定</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>%1 (見つかりません)</source>
        <translation>%1 (not found)</translation>
    </message>
    <message>
        <source>出力先「%1」が見つからないため既定の出力先で再生しています</source>
        <translation>Playing on the default output: %1 is not found</translation>
    </message>
</context>
<context>
    <name>TUpDown</name>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
</context>
<context>
    <name>TwordDlg</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>プレイリストで選択した名前の変更</source>
        <translation>Rename the selected entry</translation>
    </message>
</context>
</TS>
