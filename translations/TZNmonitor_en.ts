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
    <message>
        <source>ページを開けるプログラムがないため、Web設定画面を開けませんでした。
%1</source>
        <translation>No program could open the web settings page.
%1</translation>
    </message>
</context>
<context>
    <name>CGRV8675SettingCommon</name>
    <message>
        <source>    </source>
        <translation>    </translation>
    </message>
    <message>
        <source>基本機能</source>
        <translation>Basic functions</translation>
    </message>
    <message>
        <source>ポートの動作</source>
        <translation>Port operation</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>クロスストレート自動判別</source>
        <translation>Auto MDI/MDI-X</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>リンクスピードダウンシフト</source>
        <translation>Link speed downshift</translation>
    </message>
    <message>
        <source>フロー制御</source>
        <translation>Flow control</translation>
    </message>
    <message>
        <source>ループ検出機能</source>
        <translation>Loop detection</translation>
    </message>
    <message>
        <source>Kaldoフレームの遮断</source>
        <translation>Block Kaldo frames</translation>
    </message>
    <message>
        <source>Kaldo以外のフレームの遮断</source>
        <translation>Block non-Kaldo frames</translation>
    </message>
    <message>
        <source>QoS</source>
        <translation>QoS</translation>
    </message>
    <message>
        <source>DSCPリマーキング</source>
        <translation>DSCP remarking</translation>
    </message>
    <message>
        <source>送信シェーピング</source>
        <translation>Transmit shaping</translation>
    </message>
    <message>
        <source>受信ポリシング</source>
        <translation>Receive policing</translation>
    </message>
    <message>
        <source>タグVLAN</source>
        <translation>Tagged VLAN</translation>
    </message>
    <message>
        <source>動作モード</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>アクセスVLAN ID</source>
        <translation>Access VLAN ID</translation>
    </message>
    <message>
        <source>トランクVLAN ID</source>
        <translation>Trunk VLAN ID</translation>
    </message>
    <message>
        <source>マルチプルVLAN</source>
        <translation>Multiple VLAN</translation>
    </message>
    <message>
        <source>参加グループ</source>
        <translation>Member groups</translation>
    </message>
    <message>
        <source>フレームカウンター</source>
        <translation>Frame counters</translation>
    </message>
    <message>
        <source>送信フレーム</source>
        <translation>Transmit frames</translation>
    </message>
    <message>
        <source>受信フレーム</source>
        <translation>Receive frames</translation>
    </message>
    <message>
        <source>給電クラス</source>
        <translation>PoE class</translation>
    </message>
    <message>
        <source>PoE給電</source>
        <translation>PoE supply</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>スイッチの名称</source>
        <translation>Switch name</translation>
    </message>
    <message>
        <source>ラベル</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>コメント</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>スナップショット</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>省電力機能</source>
        <translation>Power saving</translation>
    </message>
    <message>
        <source>MACアドレス移動回数閾値</source>
        <translation>MAC address move threshold</translation>
    </message>
    <message>
        <source>ループ検出時の動作</source>
        <translation>Action on loop detection</translation>
    </message>
    <message>
        <source>ポートミラーリング機能</source>
        <translation>Port mirroring</translation>
    </message>
    <message>
        <source>VLAN ID</source>
        <translation>VLAN ID</translation>
    </message>
    <message>
        <source>新規</source>
        <translation>New</translation>
    </message>
    <message>
        <source>VLAN 1</source>
        <translation>VLAN 1</translation>
    </message>
    <message>
        <source>LEDモード</source>
        <translation>LED mode</translation>
    </message>
    <message>
        <source>EEE</source>
        <translation>EEE</translation>
    </message>
    <message>
        <source>IGMPスヌーピング</source>
        <translation>IGMP snooping</translation>
    </message>
    <message>
        <source>フレームカウンターのリセット</source>
        <translation>Reset frame counters</translation>
    </message>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>Export CONFIG</translation>
    </message>
    <message>
        <source>CONFIGのインポート</source>
        <translation>Import CONFIG</translation>
    </message>
    <message>
        <source>再起動</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>工場出荷時の状態に戻す</source>
        <translation>Restore factory settings</translation>
    </message>
    <message>
        <source>ポート%1</source>
        <translation>Port %1</translation>
    </message>
    <message>
        <source>VLAN %1</source>
        <translation>VLAN %1</translation>
    </message>
    <message>
        <source>Kaldoフィルター</source>
        <translation>Kaldo filter</translation>
    </message>
    <message>
        <source>設定項目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>設定値</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>設定を変更しています。</source>
        <translation>Changing the settings.</translation>
    </message>
    <message>
        <source>設定が完了しました。</source>
        <translation>The setting is complete.</translation>
    </message>
    <message>
        <source>設定に失敗しました。</source>
        <translation>The setting failed.</translation>
    </message>
    <message>
        <source>VLANは32個までしか登録できません。</source>
        <translation>No more than 32 VLANs can be registered.</translation>
    </message>
    <message>
        <source>隣接機器ポートはトランクポートに設定できません。</source>
        <translation>A port with a neighbouring device cannot be a trunk port.</translation>
    </message>
    <message>
        <source>再起動を実施します。</source>
        <translation>The switch will be restarted.</translation>
    </message>
    <message>
        <source>再起動を実行しました。</source>
        <translation>The switch was restarted.</translation>
    </message>
    <message>
        <source>削除対象のVLANは使用されているため、削除できません。</source>
        <translation>The VLAN cannot be deleted because it is in use.</translation>
    </message>
    <message>
        <source>現在の設定は全て削除されます。</source>
        <translation>All current settings will be deleted.</translation>
    </message>
    <message>
        <source>工場出荷時の状態に戻しました。
使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。
</source>
        <translation>The factory settings were restored.
The following VLAN IDs were not deleted because they are in use.
</translation>
    </message>
    <message>
        <source>工場出荷時の状態に戻しました。</source>
        <translation>The factory settings were restored.</translation>
    </message>
    <message>
        <source>フレームカウンターをリセットします。</source>
        <translation>The frame counters will be reset.</translation>
    </message>
    <message>
        <source>異常です。</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <source>QoS機能の設定に失敗しました。
送信シェーピングと受信ポリシングが使用できない組み合わせです。</source>
        <translation>Could not set the QoS function.
This combination of transmit shaping and receive policing cannot be used.</translation>
    </message>
    <message>
        <source>設定を以下の通り変更します。</source>
        <translation>The settings will be changed as follows.</translation>
    </message>
    <message>
        <source>の設定を以下の通り変更します。</source>
        <translation> settings will be changed as follows.</translation>
    </message>
    <message>
        <source>実行してもよろしいですか？</source>
        <translation>Do you want to go ahead?</translation>
    </message>
    <message>
        <source>自動解除までの時間 :</source>
        <translation>Time until recovery :</translation>
    </message>
    <message>
        <source>MACアドレス移動回数閾値 : </source>
        <translation>MAC address move threshold : </translation>
    </message>
    <message>
        <source>ループ検出時の動作 : </source>
        <translation>Action on loop detection : </translation>
    </message>
    <message>
        <source>ポートミラーリング : </source>
        <translation>Port mirroring : </translation>
    </message>
    <message>
        <source>追加するVLAN ID</source>
        <translation>VLAN IDs to add</translation>
    </message>
    <message>
        <source>変更するVLAN ID</source>
        <translation>VLAN IDs to change</translation>
    </message>
    <message>
        <source>削除するVLAN ID</source>
        <translation>VLAN IDs to delete</translation>
    </message>
    <message>
        <source>設定できるVLAN IDは2～4094です。</source>
        <translation>The VLAN ID must be 2 to 4094.</translation>
    </message>
    <message>
        <source>すでに登録されているIDです。</source>
        <translation>This ID is already registered.</translation>
    </message>
    <message>
        <source>選択されていません。</source>
        <translation>Nothing is selected.</translation>
    </message>
    <message>
        <source>設定できるMACアドレス移動回数閾値は3～65535です。</source>
        <translation>The MAC address move threshold must be 3 to 65535.</translation>
    </message>
    <message>
        <source>設定できる自動解除までの時間は1-86400です。</source>
        <translation>The time until recovery must be 1 to 86400.</translation>
    </message>
    <message>
        <source>使用しているVLANがあるため、以下のVLAN IDは削除されませんでした。
</source>
        <translation>The following VLAN IDs were not deleted because they are in use.
</translation>
    </message>
    <message>
        <source>各ポートのVLAN設定情報取得中のため、VLANを削除できません。
VLAN設定情報の取得が完了してから再度実行してください。
</source>
        <translation>The VLAN cannot be deleted while the ports&apos; VLAN settings are being read.
Try again when they have been read.
</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>VLAN ID : </source>
        <translation>VLAN ID : </translation>
    </message>
    <message>
        <source>名前 : </source>
        <translation>Name : </translation>
    </message>
    <message>
        <source>VLAN ID : 1</source>
        <translation>VLAN ID : 1</translation>
    </message>
    <message>
        <source>名前 : default</source>
        <translation>Name : default</translation>
    </message>
    <message>
        <source>回(3～65535)</source>
        <translation>times (3-65535)</translation>
    </message>
    <message>
        <source>秒(1～86400)</source>
        <translation>s (1-86400)</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>参加</source>
        <translation>Member</translation>
    </message>
    <message>
        <source>未参加</source>
        <translation>Not a member</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>取得中</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>取得失敗</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <source>
</source>
        <translation>
</translation>
    </message>
    <message>
        <source>:</source>
        <translation>:</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>回</source>
        <translation>times</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>VLAN IDの作成</source>
        <translation>Create VLAN ID</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>グループ</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>LINK/ACTモード</source>
        <translation>LINK/ACT mode</translation>
    </message>
    <message>
        <source>OFFモード</source>
        <translation>OFF mode</translation>
    </message>
    <message>
        <source>有効</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>無効</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>給電しない</source>
        <translation>No supply</translation>
    </message>
    <message>
        <source>Class3(15.4W)</source>
        <translation>Class3(15.4W)</translation>
    </message>
    <message>
        <source>Class4(30W)</source>
        <translation>Class4(30W)</translation>
    </message>
    <message>
        <source>使用しない</source>
        <translation>Not used</translation>
    </message>
    <message>
        <source>使用する</source>
        <translation>Used</translation>
    </message>
    <message>
        <source>ハイブリッドポート</source>
        <translation>Hybrid port</translation>
    </message>
    <message>
        <source>アクセスポート</source>
        <translation>Access port</translation>
    </message>
    <message>
        <source>トランクポート</source>
        <translation>Trunk port</translation>
    </message>
    <message>
        <source>ネイティブVLAN ID</source>
        <translation>Native VLAN ID</translation>
    </message>
    <message>
        <source>優先度4(最高優先度)</source>
        <translation>Priority 4 (highest)</translation>
    </message>
    <message>
        <source>優先度3</source>
        <translation>Priority 3</translation>
    </message>
    <message>
        <source>優先度2</source>
        <translation>Priority 2</translation>
    </message>
    <message>
        <source>優先度1</source>
        <translation>Priority 1</translation>
    </message>
    <message>
        <source>128kbps</source>
        <translation>128kbps</translation>
    </message>
    <message>
        <source>512kbps</source>
        <translation>512kbps</translation>
    </message>
    <message>
        <source>1Mbps</source>
        <translation>1Mbps</translation>
    </message>
    <message>
        <source>5Mbps</source>
        <translation>5Mbps</translation>
    </message>
    <message>
        <source>10Mbps</source>
        <translation>10Mbps</translation>
    </message>
    <message>
        <source>50Mbps</source>
        <translation>50Mbps</translation>
    </message>
    <message>
        <source>100Mbps</source>
        <translation>100Mbps</translation>
    </message>
    <message>
        <source>300Mbps</source>
        <translation>300Mbps</translation>
    </message>
    <message>
        <source>540Mbps</source>
        <translation>540Mbps</translation>
    </message>
    <message>
        <source>自動判別(auto)</source>
        <translation>Auto (auto)</translation>
    </message>
    <message>
        <source>10BASE-T半二重(10-hdx)</source>
        <translation>10BASE-T half duplex (10-hdx)</translation>
    </message>
    <message>
        <source>10BASE-T全二重(10-fdx)</source>
        <translation>10BASE-T full duplex (10-fdx)</translation>
    </message>
    <message>
        <source>100BASE-TX半二重(100-hdx)</source>
        <translation>100BASE-TX half duplex (100-hdx)</translation>
    </message>
    <message>
        <source>100BASE-TX全二重(100-fdx)</source>
        <translation>100BASE-TX full duplex (100-fdx)</translation>
    </message>
    <message>
        <source>1000BASE-T全二重(1000-fdx)</source>
        <translation>1000BASE-T full duplex (1000-fdx)</translation>
    </message>
    <message>
        <source>スニファポート</source>
        <translation>Sniffer port</translation>
    </message>
    <message>
        <source>監視しない</source>
        <translation>Not monitored</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Transmit</translation>
    </message>
    <message>
        <source>受信</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>送信, 受信</source>
        <translation>Transmit, receive</translation>
    </message>
    <message>
        <source>監視ポート</source>
        <translation>Monitored port</translation>
    </message>
    <message>
        <source>監視方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>packets</source>
        <translation>packets</translation>
    </message>
    <message>
        <source>broadcast-and-multicast-packets</source>
        <translation>broadcast-and-multicast-packets</translation>
    </message>
    <message>
        <source>total-error-packets</source>
        <translation>total-error-packets</translation>
    </message>
    <message>
        <source>broadcast-packets</source>
        <translation>broadcast-packets</translation>
    </message>
    <message>
        <source>multicast-packets</source>
        <translation>multicast-packets</translation>
    </message>
    <message>
        <source>packets-64-octets</source>
        <translation>packets-64-octets</translation>
    </message>
    <message>
        <source>packets-65-to-127-octets</source>
        <translation>packets-65-to-127-octets</translation>
    </message>
    <message>
        <source>packets-128-to-255-octets</source>
        <translation>packets-128-to-255-octets</translation>
    </message>
    <message>
        <source>packets-256-to-511-octets</source>
        <translation>packets-256-to-511-octets</translation>
    </message>
    <message>
        <source>packets-512-to-1023-octets</source>
        <translation>packets-512-to-1023-octets</translation>
    </message>
    <message>
        <source>packets-1024-to-1526-octets</source>
        <translation>packets-1024-to-1526-octets</translation>
    </message>
    <message>
        <source>pause</source>
        <translation>pause</translation>
    </message>
    <message>
        <source>fifo-drops</source>
        <translation>fifo-drops</translation>
    </message>
    <message>
        <source>total-good-packets</source>
        <translation>total-good-packets</translation>
    </message>
    <message>
        <source>class-0</source>
        <translation>class-0</translation>
    </message>
    <message>
        <source>class-1</source>
        <translation>class-1</translation>
    </message>
    <message>
        <source>class-2</source>
        <translation>class-2</translation>
    </message>
    <message>
        <source>class-3</source>
        <translation>class-3</translation>
    </message>
    <message>
        <source>drops</source>
        <translation>drops</translation>
    </message>
    <message>
        <source>collisions</source>
        <translation>collisions</translation>
    </message>
    <message>
        <source>cfi-drop</source>
        <translation>cfi-drop</translation>
    </message>
    <message>
        <source>backward-drops</source>
        <translation>backward-drops</translation>
    </message>
    <message>
        <source>classifier-drops</source>
        <translation>classifier-drops</translation>
    </message>
    <message>
        <source>crc-align-errors</source>
        <translation>crc-align-errors</translation>
    </message>
    <message>
        <source>under-size-packets</source>
        <translation>under-size-packets</translation>
    </message>
    <message>
        <source>over-size-packets</source>
        <translation>over-size-packets</translation>
    </message>
    <message>
        <source>fragments</source>
        <translation>fragments</translation>
    </message>
    <message>
        <source>jabbers</source>
        <translation>jabbers</translation>
    </message>
    <message>
        <source>control-packets</source>
        <translation>control-packets</translation>
    </message>
    <message>
        <source>ノーマルモード</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>エコノミーモード</source>
        <translation>Economy mode</translation>
    </message>
    <message>
        <source>ポートを自動シャットダウンしない</source>
        <translation>Do not shut the port down</translation>
    </message>
    <message>
        <source>ポートを自動シャットダウンして自動解除する</source>
        <translation>Shut the port down and recover automatically</translation>
    </message>
    <message>
        <source>遮断しない</source>
        <translation>Not blocked</translation>
    </message>
    <message>
        <source>遮断する</source>
        <translation>Blocked</translation>
    </message>
    <message>
        <source>ポート%1の基本機能を設定します。</source>
        <translation>Sets the basic functions of port %1.</translation>
    </message>
    <message>
        <source>ポート%1のタグVLANを設定します。</source>
        <translation>Sets the tagged VLANs of port %1.</translation>
    </message>
    <message>
        <source>「VLANの登録」で登録したVLANに参加させることができます。</source>
        <translation>The port can join the VLANs registered under &quot;Register VLANs&quot;.</translation>
    </message>
    <message>
        <source>「VLANの登録」はこのダイアログの左下のボタンまたは設定メニューから開くことができます。</source>
        <translation>&quot;Register VLANs&quot; opens from the button at the bottom left of this dialog or from the Settings menu.</translation>
    </message>
    <message>
        <source>ポート%1のPoE給電を設定します。</source>
        <translation>Sets the PoE supply of port %1.</translation>
    </message>
</context>
<context>
    <name>GRV8675SettingDisplayUi</name>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>機器設定</source>
        <translation>Device settings</translation>
    </message>
    <message>
        <source>スイッチの設定</source>
        <translation>Switch settings</translation>
    </message>
    <message>
        <source>ポートの設定</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>ポート 1</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>ポート 2</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>ポート 3</source>
        <translation>Port 3</translation>
    </message>
    <message>
        <source>ポート 4</source>
        <translation>Port 4</translation>
    </message>
    <message>
        <source>ポート 5</source>
        <translation>Port 5</translation>
    </message>
    <message>
        <source>ポート 6</source>
        <translation>Port 6</translation>
    </message>
    <message>
        <source>ポート 7</source>
        <translation>Port 7</translation>
    </message>
    <message>
        <source>ポート 8</source>
        <translation>Port 8</translation>
    </message>
    <message>
        <source>ポート 9</source>
        <translation>Port 9</translation>
    </message>
    <message>
        <source>ポート 10</source>
        <translation>Port 10</translation>
    </message>
    <message>
        <source>ポート 11</source>
        <translation>Port 11</translation>
    </message>
    <message>
        <source>ポート 12</source>
        <translation>Port 12</translation>
    </message>
    <message>
        <source>ポート 13</source>
        <translation>Port 13</translation>
    </message>
    <message>
        <source>ポート 14</source>
        <translation>Port 14</translation>
    </message>
    <message>
        <source>ポート 15</source>
        <translation>Port 15</translation>
    </message>
    <message>
        <source>ポート 16</source>
        <translation>Port 16</translation>
    </message>
    <message>
        <source>ポート 17</source>
        <translation>Port 17</translation>
    </message>
    <message>
        <source>ポート 18</source>
        <translation>Port 18</translation>
    </message>
    <message>
        <source>ポート 19</source>
        <translation>Port 19</translation>
    </message>
    <message>
        <source>ポート 20</source>
        <translation>Port 20</translation>
    </message>
    <message>
        <source>ポート 21</source>
        <translation>Port 21</translation>
    </message>
    <message>
        <source>ポート 22</source>
        <translation>Port 22</translation>
    </message>
    <message>
        <source>ポート 23</source>
        <translation>Port 23</translation>
    </message>
    <message>
        <source>ポート 24</source>
        <translation>Port 24</translation>
    </message>
    <message>
        <source>左欄から設定変更するポートを選択してください。</source>
        <translation>Select the port to change in the list on the left.</translation>
    </message>
</context>
</TS>
