<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>AccessBrowseSettingDialog</name>
    <message>
        <source>デフォルトのURL (http://&lt;IP_ADDR&gt;/)</source>
        <translation>Default URL (http://&lt;IP_ADDR&gt;/)</translation>
    </message>
    <message>
        <source>任意のURL</source>
        <translation>Custom URL</translation>
    </message>
    <message>
        <source>※ Quorvaneで取得したIPアドレスを使用するには、文字列&lt;IP_ADDR&gt;を指定してください。</source>
        <translation>* To use the IP address Quorvane found, enter &lt;IP_ADDR&gt;.</translation>
    </message>
    <message>
        <source>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</source>
        <translation>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>BaseSettingDialog</name>
    <message>
        <source>基本設定</source>
        <translation>Basic Settings</translation>
    </message>
    <message>
        <source>エージェントの監視時間間隔</source>
        <translation>Agent polling interval</translation>
    </message>
    <message>
        <source>秒 (2 - 10)</source>
        <translation>s (2 - 10)</translation>
    </message>
    <message>
        <source>エージェントの消失検出までの監視回数</source>
        <translation>Polls before an agent is lost</translation>
    </message>
    <message>
        <source>回 (2 - 10)</source>
        <translation>times (2 - 10)</translation>
    </message>
    <message>
        <source>選択中のエージェントの情報更新間隔</source>
        <translation>Selected agent refresh interval</translation>
    </message>
    <message>
        <source>各機能の状態</source>
        <translation>Function states</translation>
    </message>
    <message>
        <source>秒 (3 - 300)</source>
        <translation>s (3 - 300)</translation>
    </message>
    <message>
        <source>帯域使用量</source>
        <translation>Bandwidth usage</translation>
    </message>
    <message>
        <source>端末情報の更新間隔</source>
        <translation>Terminal refresh interval</translation>
    </message>
    <message>
        <source>秒 (10 - 86400)</source>
        <translation>s (10 - 86400)</translation>
    </message>
    <message>
        <source>生存確認</source>
        <translation>Alive check</translation>
    </message>
    <message>
        <source>監視実行間隔</source>
        <translation>Check interval</translation>
    </message>
    <message>
        <source>秒 (1 - 1800)</source>
        <translation>s (1 - 1800)</translation>
    </message>
    <message>
        <source>応答の待ち時間</source>
        <translation>Reply timeout</translation>
    </message>
    <message>
        <source>秒 (1 - 60)</source>
        <translation>s (1 - 60)</translation>
    </message>
    <message>
        <source>ダウン検出までの失敗回数</source>
        <translation>Failures before down</translation>
    </message>
    <message>
        <source>回 (1 - 100)</source>
        <translation>times (1 - 100)</translation>
    </message>
    <message>
        <source>PoE給電の停止時間</source>
        <translation>PoE pause time</translation>
    </message>
    <message>
        <source>一覧マップのプレビューサイズ</source>
        <translation>Map preview size</translation>
    </message>
    <message>
        <source>スナップショット機能</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>端末も比較対象に含める</source>
        <translation>Compare terminals too</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CAddDeviceInfoManager</name>
    <message>
        <source>省電力機能：</source>
        <translation>Power saving: </translation>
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
        <source>無効</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>有効</source>
        <translation>Enabled</translation>
    </message>
</context>
<context>
    <name>CGRV8675Setting</name>
    <message>
        <source>タグVLANの設定を終了し、「VLANの登録」ダイアログを開きますか?</source>
        <translation>Close the tagged VLAN settings and open &quot;VLAN Registration&quot;?</translation>
    </message>
    <message>
        <source>デフォルトの名称 </source>
        <translation>Default name </translation>
    </message>
    <message>
        <source>VLAN名は半角英数字、「-」、「_」の1～32文字で入力してください。</source>
        <translation>Enter a VLAN name of 1 to 32 letters, digits, &quot;-&quot; or &quot;_&quot;.</translation>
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
    <name>CGRV8675SettingMirroring</name>
    <message>
        <source>スニファポート</source>
        <translation>Sniffer port</translation>
    </message>
    <message>
        <source>監視ポート</source>
        <translation>Monitored port</translation>
    </message>
    <message>
        <source>監視方向</source>
        <translation>Direction</translation>
    </message>
</context>
<context>
    <name>CGRV8675SettingTagVlan</name>
    <message>
        <source>タグVLANの設定を終了し、「VLANの登録」ダイアログを開きますか?</source>
        <translation>Close the tagged VLAN settings and open &quot;VLAN Registration&quot;?</translation>
    </message>
</context>
<context>
    <name>CRunLogNotice</name>
    <message>
        <source>ログをファイルに保存できませんでした。書き込み権限と空き容量を確認してください。
%1</source>
        <translation>Could not save the log. Check write permission and free space.
%1</translation>
    </message>
</context>
<context>
    <name>CSSysNameSettingDialog</name>
    <message>
        <source>機器名の設定</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>機器名を設定しました。</source>
        <translation>The device name was set.</translation>
    </message>
    <message>
        <source>機器名の設定に失敗しました。</source>
        <translation>Could not set the device name.</translation>
    </message>
</context>
<context>
    <name>CSlavesConfigDialog</name>
    <message>
        <source>CONFIGのインポート</source>
        <translation>CONFIG Import</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>CONFIG Export</translation>
    </message>
    <message>
        <source>N台中M台目をインポート中です…（残りN-M台）</source>
        <translation>Importing M of N… (N-M left)</translation>
    </message>
    <message>
        <source>N台中M台目をエクスポート中です…（残りN-M台）</source>
        <translation>Exporting M of N… (N-M left)</translation>
    </message>
    <message>
        <source>実行結果に「失敗」と表示されているエージェントは、CONFIGのインポートに失敗しています。
インポートに使用したファイルやエージェントとの接続性等を確認してください。</source>
        <translation>Agents marked &quot;Failed&quot; could not import the CONFIG.
Check the file used and the connection to the agents.</translation>
    </message>
    <message>
        <source>実行結果に「失敗」と表示されているエージェントは、CONFIGのエクスポートに失敗しています。 
機器の設定状態やエージェントとの接続性等を確認してください。</source>
        <translation>Agents marked &quot;Failed&quot; could not export the CONFIG.
Check the device settings and the connection to the agents.</translation>
    </message>
    <message>
        <source>実行結果をファイルに出力</source>
        <translation>Save results to file</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>選択したエージェントがエージェント一覧に見つからないため、実行できませんでした。</source>
        <translation>The selected agents are not in the agent list; nothing was run.</translation>
    </message>
    <message>
        <source>CSVエクスポート</source>
        <translation>CSV Export</translation>
    </message>
</context>
<context>
    <name>CStringResorceCommon</name>
    <message>
        <source>ファイル送信エラー</source>
        <translation>File send error</translation>
    </message>
    <message>
        <source>タイムアウト</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>ファイル受信エラー</source>
        <translation>File receive error</translation>
    </message>
    <message>
        <source>送信ファイルなし</source>
        <translation>No file to send</translation>
    </message>
    <message>
        <source>ネットワークエラー</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>アプリケーションエラー(%1)</source>
        <translation>Application error (%1)</translation>
    </message>
    <message>
        <source>不明なエラー(%1)</source>
        <translation>Unknown error (%1)</translation>
    </message>
    <message>
        <source>他の処理を実行中</source>
        <translation>Busy with another task</translation>
    </message>
    <message>
        <source>不正なファイル</source>
        <translation>Invalid file</translation>
    </message>
    <message>
        <source>アクセス権限エラー</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <source>CONFIGが存在しない</source>
        <translation>No CONFIG</translation>
    </message>
    <message>
        <source>ファームウェアファイル (*.bin)</source>
        <translation>Firmware files (*.bin)</translation>
    </message>
    <message>
        <source>confファイル(*.conf)</source>
        <translation>conf files (*.conf)</translation>
    </message>
    <message>
        <source>テキストファイル (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>すべてのファイル (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>;;</source>
        <translation>;;</translation>
    </message>
    <message>
        <source>ファイルが不正または破損の可能性があります</source>
        <translation>The file may be invalid or damaged</translation>
    </message>
    <message>
        <source>%1台中%2台目を更新中です…（残り%3台）</source>
        <translation>Updating %2 of %1… (%3 left)</translation>
    </message>
    <message>
        <source>更新後のファームウェアリビジョンを確認中です。この処理は最大で5分間実行されます。</source>
        <translation>Checking the new firmware revisions. This takes up to 5 minutes.</translation>
    </message>
    <message>
        <source>ファームウェアの更新が完了しました。（完了：%1台、転送のみ完了：%2台、失敗：%3台、未実施：%4台）</source>
        <translation>Firmware update finished. (Done: %1, Sent only: %2, Failed: %3, Not run: %4)</translation>
    </message>
    <message>
        <source>ファームウェアの更新が完了しました。（完了：%1台、一部完了または失敗：%2台）
詳細は以下の表または「実行結果をファイルに出力」からご確認ください。</source>
        <translation>Firmware update finished. (Done: %1, Partly done or failed: %2)
See the table below or &quot;Save results to file&quot; for details.</translation>
    </message>
    <message>
        <source>ファームウェアの更新が中断されました。（完了：%1台、転送のみ完了：%2台、失敗：%3台、未実施：%4台、中断：%5台）</source>
        <translation>Firmware update aborted. (Done: %1, Sent only: %2, Failed: %3, Not run: %4, Aborted: %5)</translation>
    </message>
    <message>
        <source>リビジョン不一致</source>
        <translation>Revision mismatch</translation>
    </message>
    <message>
        <source>リビジョン取得失敗</source>
        <translation>Revision not read</translation>
    </message>
    <message>
        <source>待機中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>ファイル転送中
(0%)</source>
        <translation>Sending file
(0%)</translation>
    </message>
    <message>
        <source>転送完了</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>リビジョン確認中</source>
        <translation>Checking revision</translation>
    </message>
    <message>
        <source>完了</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>転送のみ完了
(リビジョン不一致)</source>
        <translation>Sent only
(revision mismatch)</translation>
    </message>
    <message>
        <source>転送のみ完了
(リビジョン取得失敗)</source>
        <translation>Sent only
(revision not read)</translation>
    </message>
    <message>
        <source>取得できませんでした。</source>
        <translation>Could not be read.</translation>
    </message>
    <message>
        <source>転送のみ完了
(ファイルリビジョン不明)</source>
        <translation>Sent only
(file revision unknown)</translation>
    </message>
    <message>
        <source>未実施</source>
        <translation>Not run</translation>
    </message>
    <message>
        <source>%1 が適用済みのため、更新は実行されませんでした。</source>
        <translation>%1 is already applied; not updated.</translation>
    </message>
    <message>
        <source>一部完了(%1)</source>
        <translation>Partly done (%1)</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Aborted</translation>
    </message>
    <message>
        <source>失敗</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>失敗
(%1)</source>
        <translation>Failed
(%1)</translation>
    </message>
    <message>
        <source>%1 %2の更新を開始しました。</source>
        <translation>Started updating %1 %2.</translation>
    </message>
    <message>
        <source>%1への%2 (%3) の転送を開始しました。</source>
        <translation>Started sending %2 (%3) to %1.</translation>
    </message>
    <message>
        <source>%1への%2 (%3) の転送が完了しました。</source>
        <translation>Sent %2 (%3) to %1.</translation>
    </message>
    <message>
        <source>%1への%2 (%3) の転送に失敗しました。（理由：%4）</source>
        <translation>Could not send %2 (%3) to %1. (Reason: %4)</translation>
    </message>
    <message>
        <source>%1は %2 に更新されました。</source>
        <translation>%1 was updated to %2.</translation>
    </message>
    <message>
        <source>%1の更新後のリビジョンを確認できませんでした。</source>
        <translation>Could not check the new revision of %1.</translation>
    </message>
    <message>
        <source>%1の更新後のリビジョンとして%2を検出しましたが、転送したファイルのリビジョン(%3)とは異なっています。</source>
        <translation>%1 reports revision %2 after the update, not the sent file&apos;s revision (%3).</translation>
    </message>
    <message>
        <source>%1のファームウェア更新を中止しました。</source>
        <translation>Firmware update of %1 was stopped.</translation>
    </message>
    <message>
        <source>%1 と %2 (%3) がリビジョン一致のため、更新をスキップしました。</source>
        <translation>%1 and %2 (%3) have the same revision; update skipped.</translation>
    </message>
    <message>
        <source>リビジョン不明</source>
        <translation>Unknown revision</translation>
    </message>
    <message>
        <source>%1台中%2台目をインポート中です…（残り%3台）</source>
        <translation>Importing %2 of %1… (%3 left)</translation>
    </message>
    <message>
        <source>CONFIGのインポートが完了しました。（完了：%1台、失敗：%2台）</source>
        <translation>CONFIG import finished. (Done: %1, Failed: %2)</translation>
    </message>
    <message>
        <source>CONFIGのインポートが中断されました。（完了：%1台、失敗：%2台、中断：%3台）</source>
        <translation>CONFIG import aborted. (Done: %1, Failed: %2, Aborted: %3)</translation>
    </message>
    <message>
        <source>実行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>失敗 (%1)</source>
        <translation>Failed (%1)</translation>
    </message>
    <message>
        <source>%1へのCONFIGの適用を開始しました。（使用ファイル：%2）</source>
        <translation>Started applying CONFIG to %1. (File: %2)</translation>
    </message>
    <message>
        <source>%1へのCONFIGの適用が完了しました。</source>
        <translation>CONFIG applied to %1.</translation>
    </message>
    <message>
        <source>%1へのCONFIGの適用に失敗しました。（理由：%2）</source>
        <translation>Could not apply CONFIG to %1. (Reason: %2)</translation>
    </message>
    <message>
        <source>%1へのCONFIGの適用を中止しました。</source>
        <translation>Applying CONFIG to %1 was stopped.</translation>
    </message>
    <message>
        <source>%1台中%2台目をエクスポート中です…（残り%3台）</source>
        <translation>Exporting %2 of %1… (%3 left)</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートが完了しました。（完了：%1台、失敗：%2台）</source>
        <translation>CONFIG export finished. (Done: %1, Failed: %2)</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートが中断されました。（完了：%1台、失敗：%2台、中断：%3台）</source>
        <translation>CONFIG export aborted. (Done: %1, Failed: %2, Aborted: %3)</translation>
    </message>
    <message>
        <source>%1からのCONFIGの取得を開始しました。</source>
        <translation>Started reading CONFIG from %1.</translation>
    </message>
    <message>
        <source>%1からのCONFIGの取得が完了し、%2として保存しました。</source>
        <translation>Read CONFIG from %1 and saved it as %2.</translation>
    </message>
    <message>
        <source>%1からのCONFIGの取得に失敗しました。（理由：%2）</source>
        <translation>Could not read CONFIG from %1. (Reason: %2)</translation>
    </message>
    <message>
        <source>%1からのCONFIGの取得を中止しました。</source>
        <translation>Reading CONFIG from %1 was stopped.</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>CONFIG Export</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートを中断しますか？</source>
        <translation>Abort the CONFIG export?</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートの中断処理中です。</source>
        <translation>Aborting the CONFIG export.</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートを中断しました。</source>
        <translation>The CONFIG export was aborted.</translation>
    </message>
    <message>
        <source>CONFIGのインポート</source>
        <translation>CONFIG Import</translation>
    </message>
    <message>
        <source>CONFIGのインポートを中断しますか？</source>
        <translation>Abort the CONFIG import?</translation>
    </message>
    <message>
        <source>CONFIGのインポートの中断処理中です。</source>
        <translation>Aborting the CONFIG import.</translation>
    </message>
    <message>
        <source>CONFIGのインポートを中断しました。</source>
        <translation>The CONFIG import was aborted.</translation>
    </message>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>ファームウェア更新を中断しますか？</source>
        <translation>Abort the firmware update?</translation>
    </message>
    <message>
        <source>ファームウェア更新の中断処理中です。</source>
        <translation>Aborting the firmware update.</translation>
    </message>
    <message>
        <source>ファームウェア更新を中断しました。</source>
        <translation>The firmware update was aborted.</translation>
    </message>
    <message>
        <source>以下のエージェントのCONFIGファイルが見つかりません。
指定したディレクトリ内にCONFIGファイルが存在することを確認してください。</source>
        <translation>No CONFIG file was found for these agents.
Check that the folder holds their CONFIG files.</translation>
    </message>
    <message>
        <source>%1 (%2)
</source>
        <translation>%1 (%2)
</translation>
    </message>
    <message>
        <source>更新後のファームウェアリビジョン</source>
        <translation>Revision after update</translation>
    </message>
    <message>
        <source>機器名または機器ラベル</source>
        <translation>Device name or label</translation>
    </message>
    <message>
        <source>機種名</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>進捗状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>実行結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>経路</source>
        <translation>Route</translation>
    </message>
    <message>
        <source>機器ラベルの変更-[%1 %2]</source>
        <translation>Change Label-[%1 %2]</translation>
    </message>
    <message>
        <source>コメントの変更-[%1 %2]</source>
        <translation>Change Comment-[%1 %2]</translation>
    </message>
    <message>
        <source>メーカーの変更-[%1 %2]</source>
        <translation>Change Maker-[%1 %2]</translation>
    </message>
    <message>
        <source>機種名の変更-[%1 %2]</source>
        <translation>Change Model-[%1 %2]</translation>
    </message>
    <message>
        <source>消費電力の変更-[%1 %2]</source>
        <translation>Change Power-[%1 %2]</translation>
    </message>
    <message>
        <source>種類の変更-[%1 %2]</source>
        <translation>Change Type-[%1 %2]</translation>
    </message>
    <message>
        <source>オストレルスイッチのスタックポート(%1)がリンクダウンしました。</source>
        <translation>Ostrel switch stack port (%1) is down.</translation>
    </message>
    <message>
        <source>オストレルスイッチのスタックポート(%1)がリンクアップしました。</source>
        <translation>Ostrel switch stack port (%1) is up.</translation>
    </message>
    <message>
        <source>このPC以外のKaldoマネージャー(%1)が検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。</source>
        <translation>Another Kaldo manager (%1) was found. Only one Kaldo manager may run on a network.</translation>
    </message>
    <message>
        <source>Kaldoマネージャー(%1)との重複が解消されました。</source>
        <translation>The duplicate Kaldo manager (%1) is gone.</translation>
    </message>
    <message>
        <source>このPC以外のKaldoマネージャー(%1)がポート(%2)で検出されました。同一ネットワーク内で使用できるKaldoマネージャーは1台のみです。</source>
        <translation>Another Kaldo manager (%1) was found on port (%2). Only one Kaldo manager may run on a network.</translation>
    </message>
    <message>
        <source>ポート(%2)で検出されたKaldoマネージャー(%1)との重複が解消されました。</source>
        <translation>The duplicate Kaldo manager (%1) on port (%2) is gone.</translation>
    </message>
    <message>
        <source>ファイルに保存</source>
        <translation>Save to File</translation>
    </message>
</context>
<context>
    <name>CTZNAccessBrowseSetting</name>
    <message>
        <source>アクセス先URLの設定 - [%1]</source>
        <translation>Web Access URL - [%1]</translation>
    </message>
    <message>
        <source>デフォルトのURL (http://&lt;IP_ADDR&gt;/)</source>
        <translation>Default URL (http://&lt;IP_ADDR&gt;/)</translation>
    </message>
    <message>
        <source>任意のURL</source>
        <translation>Custom URL</translation>
    </message>
    <message>
        <source>※ Quorvaneで取得したIPアドレスを使用するには、文字列&lt;IP_ADDR&gt;を指定してください。</source>
        <translation>* To use the IP address Quorvane found, enter &lt;IP_ADDR&gt;.</translation>
    </message>
    <message>
        <source>URLは「http://」または「https://」で始まる%1文字以内で入力してください。ホスト名には&lt;IP_ADDR&gt;を使用できます。</source>
        <translation>Enter a URL of up to %1 characters starting with &quot;http://&quot; or &quot;https://&quot;. The host may be &lt;IP_ADDR&gt;.</translation>
    </message>
    <message>
        <source>ラベル設定ファイルの保存に失敗しました。</source>
        <translation>Could not save the label settings file.</translation>
    </message>
</context>
<context>
    <name>CTZNVlanIdSetting</name>
    <message>
        <source>登録番号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>VLAN ID</source>
        <translation>VLAN ID</translation>
    </message>
    <message>
        <source>VLAN名</source>
        <translation>VLAN name</translation>
    </message>
    <message>
        <source>設定できる番号は2～255です。</source>
        <translation>The number must be 2 to 255.</translation>
    </message>
    <message>
        <source>すでに登録されている番号です。</source>
        <translation>This number is already registered.</translation>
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
        <source>使用できない文字が含まれています。</source>
        <translation>Contains characters that cannot be used.</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>CWholeMap</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>印刷結果をファイルに保存できませんでした。
%1</source>
        <translation>Could not save the printout to a file.
%1</translation>
    </message>
</context>
<context>
    <name>CancelMsgDialog</name>
    <message>
        <source>ファームウェア更新中断</source>
        <translation>Abort Update</translation>
    </message>
    <message>
        <source>種別</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>ConfigApplySelFileDialog</name>
    <message>
        <source>CONFIGのインポート</source>
        <translation>CONFIG Import</translation>
    </message>
    <message>
        <source>選択したエージェントに対し、CONFIGを一括でインポートします。
※CONFIGインポートの完了後、各エージェントは再起動します。</source>
        <translation>Imports CONFIG into the selected agents at once.
* Each agent restarts after its CONFIG import.</translation>
    </message>
    <message>
        <source>インポートするCONFIGファイルの指定</source>
        <translation>CONFIG files to import</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>指定したディレクトリ内を検索し、エージェントのMACアドレスに対応したCONFIGをインポートする</source>
        <translation>Search a folder and import the CONFIG named after each agent&apos;s MAC address</translation>
    </message>
    <message>
        <source>1つのCONFIGファイルを指定したすべてのエージェントに送付する</source>
        <translation>Send one CONFIG file to all selected agents</translation>
    </message>
    <message>
        <source>エージェントごとにインポートするCONFIGファイルを指定する</source>
        <translation>Choose a CONFIG file for each agent</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>機器名または機器ラベル</source>
        <translation>Device name or label</translation>
    </message>
    <message>
        <source>インポートするCONFIGファイル</source>
        <translation>CONFIG file to import</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>ConfigSaveSelDirDialog</name>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>CONFIG Export</translation>
    </message>
    <message>
        <source>選択したエージェントのCONFIGを一括でエクスポート先フォルダ内にエクスポートします。
エクスポートされるファイル名はエージェントのMACアドレスから自動的に決定されます。
例えば、MACアドレスが12:9E:36:12:34:56のエージェントのCONFIGは、12_9e_36_12_34_56.confという名前でエクスポートされます。</source>
        <translation>Exports the CONFIG of the selected agents into the export folder.
Each file is named after the agent&apos;s MAC address.
For example, agent 12:9E:36:12:34:56 is exported as 12_9e_36_12_34_56.conf.</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート先フォルダ</source>
        <translation>CONFIG export folder</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>エクスポート先フォルダが見つかりません。</source>
        <translation>The export folder was not found.</translation>
    </message>
    <message>
        <source>エクスポート先フォルダにフォルダを作成できません。書き込み権限と空き容量を確認してください。</source>
        <translation>Cannot create a folder in the export folder. Check write permission and free space.</translation>
    </message>
</context>
<context>
    <name>ConfiglSaveDialog</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート-[%1]</source>
        <translation>CONFIG Export-[%1]</translation>
    </message>
    <message>
        <source>エージェントのCONFIGをファイルにエクスポートします。</source>
        <translation>Exports the agent&apos;s CONFIG to a file.</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>CONFIG Export</translation>
    </message>
    <message>
        <source>CONFIGをエクスポート中です。</source>
        <translation>Exporting CONFIG.</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートが完了しました。</source>
        <translation>The CONFIG export is complete.</translation>
    </message>
    <message>
        <source>タイムアウトが発生したため、CONFIGのエクスポートに失敗しました。</source>
        <translation>The CONFIG export failed: timeout.</translation>
    </message>
    <message>
        <source>CONFIGファイルが存在しないため、CONFIGのエクスポートに失敗しました。</source>
        <translation>The CONFIG export failed: no CONFIG file.</translation>
    </message>
    <message>
        <source>DANTEモードを使用中またはアクセス権限が無いため、CONFIGのエクスポートに失敗しました。</source>
        <translation>The CONFIG export failed: DANTE mode in use or no access right.</translation>
    </message>
    <message>
        <source>CONFIGのエクスポートに失敗しました。</source>
        <translation>The CONFIG export failed.</translation>
    </message>
</context>
<context>
    <name>DispSettingSlavesDialog</name>
    <message>
        <source>表示設定</source>
        <translation>Display Settings</translation>
    </message>
    <message>
        <source>表示項目の設定</source>
        <translation>Columns</translation>
    </message>
    <message>
        <source>Kaldoエージェント一覧に表示する項目を選択します。</source>
        <translation>Choose the columns of the Kaldo agent list.</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>機種名</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>機器ラベル</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>シリアル番号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>MACアドレス</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>IPアドレス</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>ファームウェアリビジョン</source>
        <translation>Firmware revision</translation>
    </message>
    <message>
        <source>前回のCONFIGインポート日時</source>
        <translation>Last CONFIG import</translation>
    </message>
    <message>
        <source>前回インポートしたCONFIGファイル</source>
        <translation>Last CONFIG file imported</translation>
    </message>
    <message>
        <source>コメント</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FileChooser</name>
    <message>
        <source>選択したファイルは通常のファイルではないため、読み込めません。
フォルダや特殊なファイルは選択できません。</source>
        <translation>The chosen file is not a regular file and cannot be read.
Folders and special files cannot be chosen.</translation>
    </message>
    <message>
        <source>選択したファイルを読み込めませんでした。
ファイルが存在し、読み取りが許可されているか確認してください。</source>
        <translation>Could not read the chosen file.
Check that it exists and may be read.</translation>
    </message>
    <message>
        <source>選択したファイルは大きすぎるため、読み込めません。（上限 %1 MB）</source>
        <translation>The chosen file is too large to read. (Limit %1 MB)</translation>
    </message>
    <message>
        <source>メモリが不足しているため、選択したファイルを読み込めませんでした。</source>
        <translation>Not enough memory to read the chosen file.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>FwSelFileDialog</name>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>選択したエージェントのファームウェアを一括で更新します。
「実行」ボタンを押すと、ファームウェア更新が実行されます。
※ ファームウェア更新時、各エージェントは再起動を伴います。
※ ファームウェアを更新する場合は、Quorvaneと更新対象を同一ブロードキャストドメインに配置してください。
</source>
        <translation>Updates the firmware of the selected agents at once.
Press &quot;Run&quot; to start the update.
* Each agent restarts during the update.
* Keep Quorvane and the agents in one broadcast domain.
</translation>
    </message>
    <message>
        <source>機種名</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>更新台数</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>ファームウェアファイル</source>
        <translation>Firmware file</translation>
    </message>
    <message>
        <source>選択したファームウェアのリビジョン</source>
        <translation>Revision of the file</translation>
    </message>
    <message>
        <source>ファームウェアファイルの転送後、エージェントへの適用状態を確認する。</source>
        <translation>Check that the agents applied the firmware after sending.</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>機種が分からないため、ファームウェアを更新できません。</source>
        <translation>Unknown model: the firmware cannot be updated.</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>%1のファームウェアを選択</source>
        <translation>Choose firmware for %1</translation>
    </message>
    <message>
        <source>%1のファームウェアファイルではありません。</source>
        <translation>Not a firmware file for %1.</translation>
    </message>
    <message>
        <source>リビジョンを読み取れないファイルが指定されています。
正しく更新できない可能性がありますが、更新を開始しますか？</source>
        <translation>The file&apos;s revision cannot be read.
The update may fail. Start the update?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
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
<context>
    <name>GRV8675SettingUi</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>portタブ設定情報説明文</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>VLANの登録</source>
        <translation>VLAN Registration</translation>
    </message>
</context>
<context>
    <name>GRV8675SettingUi_SwitchMirroring</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>QWidget#GRV8675SettingUi_SwitchMirroring { background-color: white; }</source>
        <translation>QWidget#GRV8675SettingUi_SwitchMirroring { background-color: white; }</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>QTableView {
    background-color:rgb(240,240,240);
}

QHeaderView::section {
    background-color:rgb(240, 240, 240);
    color: rgb(0,0,0);
}

QHeaderView {
    background-color:rgb(240, 240, 240);
}
</source>
        <translation>QTableView {
    background-color:rgb(240,240,240);
}

QHeaderView::section {
    background-color:rgb(240, 240, 240);
    color: rgb(0,0,0);
}

QHeaderView {
    background-color:rgb(240, 240, 240);
}
</translation>
    </message>
    <message>
        <source>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</source>
        <translation>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>GRV8675TagVlanSettingUi</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>QWidget#GRV8675TagVlanSettingUi { background-color: white; }</source>
        <translation>QWidget#GRV8675TagVlanSettingUi { background-color: white; }</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>QTableView {
    background-color:rgb(240,240,240);
}

QHeaderView::section {
    background-color:rgb(240, 240, 240);
    color: rgb(0,0,0);
}

QHeaderView {
    background-color:rgb(240, 240, 240);
}
</source>
        <translation>QTableView {
    background-color:rgb(240,240,240);
}

QHeaderView::section {
    background-color:rgb(240, 240, 240);
    color: rgb(0,0,0);
}

QHeaderView {
    background-color:rgb(240, 240, 240);
}
</translation>
    </message>
    <message>
        <source>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</source>
        <translation>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</translation>
    </message>
    <message>
        <source>VLANの登録</source>
        <translation>VLAN Registration</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>LegalDialog</name>
    <message>
        <source>Legal</source>
        <translation>Legal</translation>
    </message>
</context>
<context>
    <name>PingSendDialog</name>
    <message>
        <source>端末探索</source>
        <translation>Terminal Search</translation>
    </message>
    <message>
        <source>Pingによる疎通確認</source>
        <translation>Reachability check by ping</translation>
    </message>
    <message>
        <source>IPアドレス</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>IPアドレス範囲</source>
        <translation>IP address range</translation>
    </message>
    <message>
        <source>始点</source>
        <translation>From</translation>
    </message>
    <message>
        <source>終点</source>
        <translation>To</translation>
    </message>
    <message>
        <source>対象IPアドレス数:</source>
        <translation>Addresses:</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>ネットワーク内自動探索</source>
        <translation>Search the network</translation>
    </message>
    <message>
        <source>現在の所属ネットワーク:</source>
        <translation>Current network:</translation>
    </message>
    <message>
        <source>実行結果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>IPv4アドレスがインターフェースに設定されていません。</source>
        <translation>The interface has no IPv4 address.</translation>
    </message>
    <message>
        <source>%1 (ネットマスク不明)</source>
        <translation>%1 (netmask unknown)</translation>
    </message>
    <message>
        <source>ネットマスクが見つかりません</source>
        <translation>No netmask found</translation>
    </message>
    <message>
        <source>ホストアドレスのないネットワークです</source>
        <translation>The network has no host addresses</translation>
    </message>
    <message>
        <source>探索できません</source>
        <translation>Cannot search</translation>
    </message>
    <message>
        <source>対象IPアドレスが多すぎます（%1 個）。一度に探索できるのは %2 個までです。</source>
        <translation>Too many addresses (%1). At most %2 can be searched at once.</translation>
    </message>
    <message>
        <source>対象IPアドレスは %1 個です。すべてにpingを送信しますか？</source>
        <translation>%1 addresses. Ping all of them?</translation>
    </message>
    <message>
        <source>IPアドレスまたはIPアドレス範囲が不正です</source>
        <translation>Invalid IP address or range</translation>
    </message>
    <message>
        <source>このネットワークは探索できません（%1）。</source>
        <translation>This network cannot be searched (%1).</translation>
    </message>
    <message>
        <source>応答がありました。</source>
        <translation>Replied.</translation>
    </message>
    <message>
        <source>応答がありませんでした。</source>
        <translation>No reply.</translation>
    </message>
    <message>
        <source>内部エラーが発生しました。</source>
        <translation>Internal error.</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>表示の更新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>印刷画面</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>表示日時 : </source>
        <translation>Shown at : </translation>
    </message>
    <message>
        <source>   ポート番号</source>
        <translation>   Port</translation>
    </message>
    <message>
        <source> ポート番号</source>
        <translation> Port</translation>
    </message>
    <message>
        <source> VLANID</source>
        <translation> VLANID</translation>
    </message>
    <message>
        <source>一覧マップ</source>
        <translation>Network Map</translation>
    </message>
    <message>
        <source>VLAN情報の取得中</source>
        <translation>Reading VLANs</translation>
    </message>
    <message>
        <source>機器情報を収集しています。
この処理には数分かかることがあります。</source>
        <translation>Collecting device information.
This may take a few minutes.</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>yyyyMMddhhmmss</source>
        <translation>yyyyMMddhhmmss</translation>
    </message>
</context>
<context>
    <name>ResultReport</name>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
</context>
<context>
    <name>SlaveSettingDialog</name>
    <message>
        <source>機器設定</source>
        <translation>Device Settings</translation>
    </message>
    <message>
        <source>スナップショットに含める</source>
        <translation>Include in snapshot</translation>
    </message>
    <message>
        <source>ラベル設定</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>機器ラベル:</source>
        <translation>Label:</translation>
    </message>
    <message>
        <source>コメント:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>機器名の設定</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>IPアドレス設定</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>PCからのファームウェア更新</source>
        <translation>Firmware update from PC</translation>
    </message>
    <message>
        <source>CONFIGのインポート/エクスポート</source>
        <translation>CONFIG import/export</translation>
    </message>
    <message>
        <source>インポート</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>取得中</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>現在のIPアドレス設定を取得できませんでした。</source>
        <translation>Could not read the current IP settings.</translation>
    </message>
</context>
<context>
    <name>SlavesFwupDialog</name>
    <message>
        <source>revup_%1.txt</source>
        <translation>revup_%1.txt</translation>
    </message>
    <message>
        <source>yyyy/MM/dd hh:mm:ss</source>
        <translation>yyyy/MM/dd hh:mm:ss</translation>
    </message>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>N台中M台目を更新中です…（残りN-M台）</source>
        <translation>Updating M of N… (N-M left)</translation>
    </message>
    <message>
        <source>実行結果に「失敗」と表示されているエージェントは、ファームウェアの転送に失敗しています。 
更新に使用したファームウェアファイルやエージェントとの接続性等を確認してください。</source>
        <translation>Agents marked &quot;Failed&quot; could not receive the firmware.
Check the firmware file and the connection to the agents.</translation>
    </message>
    <message>
        <source>実行結果に「転送のみ完了」と表示されているエージェントは、転送されたファームウェアが正しく適用されていることを確認できませんでした。 
これらの機器については、ファームウェアの適用状況を別途確認してください。 </source>
        <translation>For agents marked &quot;Sent only&quot; the new firmware could not be confirmed.
Check their firmware separately.</translation>
    </message>
    <message>
        <source>実行結果をファイルに出力</source>
        <translation>Save results to file</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CSVエクスポート</source>
        <translation>CSV Export</translation>
    </message>
    <message>
        <source>CSV (*.csv);;All Files (*)</source>
        <translation>CSV (*.csv);;All Files (*)</translation>
    </message>
</context>
<context>
    <name>SnapshotSaveDialog</name>
    <message>
        <source>スナップショット保存</source>
        <translation>Save Snapshot</translation>
    </message>
    <message>
        <source>各機器の接続状態をスナップショットとして保存します。
(スナップショット設定がONになっている機器のみが監視対象となります)</source>
        <translation>Saves the connections of all devices as a snapshot.
(Only devices with Snapshot on are monitored.)</translation>
    </message>
</context>
<context>
    <name>SysNameSettingDialog</name>
    <message>
        <source>機器設定</source>
        <translation>Device Settings</translation>
    </message>
    <message>
        <source>機器名の設定</source>
        <translation>Device Name</translation>
    </message>
    <message>
        <source>デフォルトの機器名(機種名_シリアル番号)</source>
        <translation>Default name (model_serial)</translation>
    </message>
    <message>
        <source>任意の文字列</source>
        <translation>Custom name</translation>
    </message>
</context>
<context>
    <name>TZNmonitor</name>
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
    <message>
        <source>オストレルスイッチのファンが停止しています。</source>
        <translation>Ostrel switch fan has stopped.</translation>
    </message>
    <message>
        <source>オストレルスイッチのファン停止が解消されました。</source>
        <translation>Ostrel switch fan stop cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でループが発生しています。</source>
        <translation>Loop detected on Ostrel switch port (%1).</translation>
    </message>
    <message>
        <source>オストレルスイッチのループが解消されました。</source>
        <translation>Ostrel switch loop cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)の給電が停止しました。</source>
        <translation>Ostrel switch port (%1) stopped supplying power.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass0の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class0 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass1の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class1 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass2の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class2 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass3の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class3 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass4の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class4 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)で給電クラス設定より大きなクラスを認識したため、給電が停止しています。</source>
        <translation>Ostrel switch port (%1): power stopped, class above the set limit.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass4(30W)給電により、Class3(15.4W)を給電していたポートの給電が停止しました。</source>
        <translation>Ostrel switch port (%1): Class4 (30W) supply stopped a Class3 (15.4W) port.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)で過電流が生じたため、給電が停止しました。</source>
        <translation>Ostrel switch port (%1): power stopped by overcurrent.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)の給電停止が解消されました。</source>
        <translation>Ostrel switch port (%1): power stop cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)で供給電力が最大給電能力を超えたため、給電が停止しました。</source>
        <translation>Ostrel switch port (%1): power stopped, supply over capacity.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)で温度異常が発生したため、給電が停止しました。</source>
        <translation>Ostrel switch port (%1): power stopped by temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でファンが停止したため、給電が停止しました。</source>
        <translation>Ostrel switch port (%1): power stopped by fan stop.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)で電源が故障したため、給電が停止しました。</source>
        <translation>Ostrel switch port (%1): power stopped by power unit failure.</translation>
    </message>
    <message>
        <source>オストレルスイッチの給電が停止しています。</source>
        <translation>Ostrel switch power supply has stopped.</translation>
    </message>
    <message>
        <source>オストレルスイッチの給電停止が解消されました。</source>
        <translation>Ostrel switch power supply stop cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源に異常が発生しています。</source>
        <translation>Ostrel switch power unit fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源異常が解消されました。</source>
        <translation>Ostrel switch power unit fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチの供給電力が最大給電能力を超えています。</source>
        <translation>Ostrel switch supply is over capacity.</translation>
    </message>
    <message>
        <source>オストレルスイッチの供給電力の最大給電能力超過が解消されました。</source>
        <translation>Ostrel switch supply over capacity cleared.</translation>
    </message>
    <message>
        <source>バックアップ経路で接続されています。(マスター経路:ポート(%1))</source>
        <translation>Connected over the backup route. (Master route: port (%1))</translation>
    </message>
    <message>
        <source>マスター経路で接続されました。</source>
        <translation>Connected over the master route.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)がリンクアップした, 通信速度は(%2)</source>
        <translation>Ostrel switch port (%1) is up, speed (%2)</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)がリンクダウンした</source>
        <translation>Ostrel switch port (%1) is down</translation>
    </message>
    <message>
        <source>機器の状態がスナップショットと一致しました。</source>
        <translation>The devices match the snapshot.</translation>
    </message>
    <message>
        <source>接続ポートの異なる機器があります。[%1] %2 をポート%3に接続してください。</source>
        <translation>A device is on another port. Connect [%1] %2 to port %3.</translation>
    </message>
    <message>
        <source>接続機器の異なるポートがあります。ポート%1に [%2] %3を接続してください。</source>
        <translation>A port has another device. Connect [%2] %3 to port %1.</translation>
    </message>
    <message>
        <source>登録されていない機器 [%1] %2 が接続されています。</source>
        <translation>Unregistered device [%1] %2 is connected.</translation>
    </message>
    <message>
        <source>ポート%1に [%2] %3 が接続されていません。</source>
        <translation>[%2] %3 is not connected to port %1.</translation>
    </message>
    <message>
        <source>スナップショットを作成してください。</source>
        <translation>Please take a snapshot.</translation>
    </message>
    <message>
        <source>スナップショットの作成を開始しました。</source>
        <translation>Snapshot started.</translation>
    </message>
    <message>
        <source>スナップショットの作成が完了しました。</source>
        <translation>Snapshot complete.</translation>
    </message>
    <message>
        <source>スナップショットの作成中です。</source>
        <translation>Taking a snapshot.</translation>
    </message>
    <message>
        <source>スナップショットの作成を中断しました。</source>
        <translation>Snapshot aborted.</translation>
    </message>
    <message>
        <source>スナップショットの作成に失敗しました。</source>
        <translation>Snapshot failed.</translation>
    </message>
    <message>
        <source>スナップショットファイルが不正です。スナップショットファイルの読み込みを中止しました。</source>
        <translation>Invalid snapshot file. Reading it was stopped.</translation>
    </message>
    <message>
        <source>スナップショットファイルの情報に不正値が含まれていました。正常な情報のみ反映しました。</source>
        <translation>The snapshot file had invalid values. Only valid entries were used.</translation>
    </message>
    <message>
        <source>スナップショットファイルに重複したMACアドレスがありました。先に記述されているMACアドレスの情報を反映しました。</source>
        <translation>The snapshot file had duplicate MAC addresses. The first entry of each was used.</translation>
    </message>
    <message>
        <source>ラベル設定ファイルが不正です。ラベル設定ファイルの読み込みを中止しました。</source>
        <translation>Invalid label settings file. Reading it was stopped.</translation>
    </message>
    <message>
        <source>ラベル設定ファイルの情報に不正値が含まれていました。正常な情報のみ反映しました。</source>
        <translation>The label settings file had invalid values. Only valid entries were used.</translation>
    </message>
    <message>
        <source>ラベル設定ファイルに重複したMACアドレスがありました。先に記述されているMACアドレスの情報を反映しました。</source>
        <translation>The label settings file had duplicate MAC addresses. The first entry of each was used.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のワードクロックがUnlockになりました。</source>
        <translation>&lt;%1&gt; word clock unlocked.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のワードクロックがLockしました。</source>
        <translation>&lt;%1&gt; word clock locked.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のPrimaryポートがリンクダウンしました。DanteはSecondaryポートのみで動作中です。</source>
        <translation>&lt;%1&gt; Primary port is down. Dante runs on the Secondary port only.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のSecondaryポートがリンクダウンしました。DanteはPrimaryポートのみで動作中です。</source>
        <translation>&lt;%1&gt; Secondary port is down. Dante runs on the Primary port only.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のPrimaryポートがリンクアップしました。</source>
        <translation>&lt;%1&gt; Primary port is up.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のSecondaryポートがリンクアップしました。</source>
        <translation>&lt;%1&gt; Secondary port is up.</translation>
    </message>
    <message>
        <source>&lt;%1&gt; のDanteモジュールがSafeモードで起動しています。</source>
        <translation>&lt;%1&gt; Dante module started in Safe mode.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)のSFP受光レベルが下限閾値を下回っています。</source>
        <translation>Ostrel switch port (%1): SFP receive level below the lower threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)のSFP受光レベルが上限閾値を超えています。</source>
        <translation>Ostrel switch port (%1): SFP receive level above the upper threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)のSFP受光レベルが正常に戻りました。</source>
        <translation>Ostrel switch port (%1): SFP receive level normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)の送信負荷が高くなっています。(QoS送信キュー:%2)</source>
        <translation>Ostrel switch port (%1): send load is high. (QoS queue: %2)</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)の送信負荷が上限に達しました。(QoS送信キュー:%2)</source>
        <translation>Ostrel switch port (%1): send load at its limit. (QoS queue: %2)</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)の送信負荷が正常に戻りました。(QoS送信キュー:%2)</source>
        <translation>Ostrel switch port (%1): send load normal again. (QoS queue: %2)</translation>
    </message>
    <message>
        <source>オストレルスイッチの供給電力量がガードバンドの範囲に入りました。</source>
        <translation>Ostrel switch supply entered the guard band.</translation>
    </message>
    <message>
        <source>供給電力量がガードバンド(%1W)を超えました。</source>
        <translation>Supply exceeded the guard band (%1W).</translation>
    </message>
    <message>
        <source>供給電力量がガードバンド(%1W)を下回りました。</source>
        <translation>Supply fell below the guard band (%1W).</translation>
    </message>
    <message>
        <source>%1 (%2) の生存が確認できません。</source>
        <translation>%1 (%2) does not answer.</translation>
    </message>
    <message>
        <source>%1 (%2) の生存が確認できました。</source>
        <translation>%1 (%2) is alive.</translation>
    </message>
    <message>
        <source>%1 (%2) へのPoE給電を停止しました。</source>
        <translation>PoE supply to %1 (%2) stopped.</translation>
    </message>
    <message>
        <source>%1 (%2) へのPoE給電を開始しました。</source>
        <translation>PoE supply to %1 (%2) started.</translation>
    </message>
    <message>
        <source>供給する可能性がある電力量が%1Wを超えました。状況によってPoE給電できなくなる機器があります。</source>
        <translation>Possible supply exceeds %1W. Some devices may lose PoE power.</translation>
    </message>
    <message>
        <source>供給する可能性がある電力量が%1Wを下回りました。</source>
        <translation>Possible supply is below %1W.</translation>
    </message>
    <message>
        <source>Historyファイルが不正です。Historyファイルを破棄しました。</source>
        <translation>Invalid history file. It was discarded.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass5の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class5 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass6の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class6 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass7の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class7 device.</translation>
    </message>
    <message>
        <source>オストレルスイッチのポート(%1)でClass8の機器に給電を開始しました。</source>
        <translation>Ostrel switch port (%1) started supplying a Class8 device.</translation>
    </message>
    <message>
        <source>機器設定の結果：%1</source>
        <translation>Device settings result: %1</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の電源電圧が上限閾値を超えました。</source>
        <translation>Ostrel switch%1: supply voltage above the upper threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の電源で過電流が発生しました。</source>
        <translation>Ostrel switch%1: overcurrent in the power supply.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のファン回転速度が上がりました。</source>
        <translation>Ostrel switch%1: fan speed went up.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のファン回転速度が下がりました。</source>
        <translation>Ostrel switch%1: fan speed went down.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のファン(FAN%2)が停止しています。</source>
        <translation>Ostrel switch%1: fan FAN%2 has stopped.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のファン(FAN%2)が復旧しました。</source>
        <translation>Ostrel switch%1: fan FAN%2 recovered.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のCPU温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: CPU temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のCPU温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: CPU temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のCPUで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: CPU temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のCPUで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: CPU temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: PHY temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: PHY temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHYで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: PHY temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHYで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: PHY temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFPモジュール温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: SFP module temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFPモジュール温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: SFP module temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFPモジュールで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: SFP module temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFPモジュールで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: SFP module temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の本体温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: unit temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の本体温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: unit temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の本体で温度異常が発生しました。</source>
        <translation>Ostrel switch%1: unit temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPSE温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: PSE temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPSE温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: PSE temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPSEで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: PSE temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPSEで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: PSE temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の給電能力オーバーにより給電を強制停止しました。</source>
        <translation>Ostrel switch%1: PoE forced off, supply over capacity.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の給電強制停止を解除しました。</source>
        <translation>Ostrel switch%1: forced PoE stop released.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の温度異常により給電を強制停止しました。</source>
        <translation>Ostrel switch%1: PoE forced off by temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のファン停止により給電を強制停止しました。</source>
        <translation>Ostrel switch%1: PoE forced off by fan stop.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の電源異常により給電を強制停止しました。</source>
        <translation>Ostrel switch%1: PoE forced off by power unit fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のMAC温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: MAC temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のMAC温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: MAC temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のMACで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: MAC temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のMACで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: MAC temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1の温度センサーで異常が発生しました。</source>
        <translation>Ostrel switch%1: temperature sensor fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で入力側の電流電圧の警告が発生しました。</source>
        <translation>Ostrel switch power unit (%1): input current/voltage warning.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で入力側の電流電圧が正常に戻りました。</source>
        <translation>Ostrel switch power unit (%1): input current/voltage normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で入力側の電流電圧の異常が発生しました。</source>
        <translation>Ostrel switch power unit (%1): input current/voltage fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で入力側の電流電圧の異常が解消されました。</source>
        <translation>Ostrel switch power unit (%1): input current/voltage fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で出力側の電流電圧の警告が発生しました。</source>
        <translation>Ostrel switch power unit (%1): output current/voltage warning.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で出力側の電流電圧が正常に戻りました。</source>
        <translation>Ostrel switch power unit (%1): output current/voltage normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で出力側の電流電圧の異常が発生しました。</source>
        <translation>Ostrel switch power unit (%1): output current/voltage fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で出力側の電流電圧の異常が解消されました。</source>
        <translation>Ostrel switch power unit (%1): output current/voltage fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で温度の警告が発生しました。</source>
        <translation>Ostrel switch power unit (%1): temperature warning.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で温度が正常に戻りました。</source>
        <translation>Ostrel switch power unit (%1): temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で温度の異常が発生しました。</source>
        <translation>Ostrel switch power unit (%1): temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)で温度の異常が解消されました。</source>
        <translation>Ostrel switch power unit (%1): temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)でファンの警告が発生しました。</source>
        <translation>Ostrel switch power unit (%1): fan warning.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)でファンが正常に戻りました。</source>
        <translation>Ostrel switch power unit (%1): fan normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)でファンの異常が発生しました。</source>
        <translation>Ostrel switch power unit (%1): fan fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)でファンの異常が解消されました。</source>
        <translation>Ostrel switch power unit (%1): fan fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチの%1に電源ユニットが挿入されました。</source>
        <translation>Power unit inserted in Ostrel switch %1.</translation>
    </message>
    <message>
        <source>オストレルスイッチの%1から電源ユニットが抜去されました。</source>
        <translation>Power unit removed from Ostrel switch %1.</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)に電源ケーブルが挿入されました。</source>
        <translation>Power cable connected to Ostrel switch power unit (%1).</translation>
    </message>
    <message>
        <source>オストレルスイッチの電源ユニット(%1)から電源ケーブルが抜去されました。</source>
        <translation>Power cable removed from Ostrel switch power unit (%1).</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY1温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: PHY1 temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY1温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: PHY1 temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY1で温度異常が発生しました。</source>
        <translation>Ostrel switch%1: PHY1 temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY1で温度異常が解消されました。</source>
        <translation>Ostrel switch%1: PHY1 temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY2温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: PHY2 temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY2温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: PHY2 temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY2で温度異常が発生しました。</source>
        <translation>Ostrel switch%1: PHY2 temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY2で温度異常が解消されました。</source>
        <translation>Ostrel switch%1: PHY2 temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY3温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: PHY3 temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY3温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: PHY3 temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY3で温度異常が発生しました。</source>
        <translation>Ostrel switch%1: PHY3 temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のPHY3で温度異常が解消されました。</source>
        <translation>Ostrel switch%1: PHY3 temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のDDR温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: DDR temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のDDR温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: DDR temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のDDRで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: DDR temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のDDRで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: DDR temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFP28モジュール温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: SFP28 module temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFP28モジュール温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: SFP28 module temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFP28モジュールで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: SFP28 module temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のSFP28モジュールで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: SFP28 module temperature fault cleared.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のQSFP28モジュール温度が閾値を超えています。</source>
        <translation>Ostrel switch%1: QSFP28 module temperature above threshold.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のQSFP28モジュール温度が正常に戻りました。</source>
        <translation>Ostrel switch%1: QSFP28 module temperature normal again.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のQSFP28モジュールで温度異常が発生しました。</source>
        <translation>Ostrel switch%1: QSFP28 module temperature fault.</translation>
    </message>
    <message>
        <source>オストレルスイッチ%1のQSFP28モジュールで温度異常が解消されました。</source>
        <translation>Ostrel switch%1: QSFP28 module temperature fault cleared.</translation>
    </message>
    <message>
        <source>10Mbps</source>
        <translation>10Mbps</translation>
    </message>
    <message>
        <source>100Mbps</source>
        <translation>100Mbps</translation>
    </message>
    <message>
        <source>1000Mbps</source>
        <translation>1000Mbps</translation>
    </message>
    <message>
        <source>10Gbps</source>
        <translation>10Gbps</translation>
    </message>
    <message>
        <source>2.5Gbps</source>
        <translation>2.5Gbps</translation>
    </message>
    <message>
        <source>5Gbps</source>
        <translation>5Gbps</translation>
    </message>
    <message>
        <source>25Gbps</source>
        <translation>25Gbps</translation>
    </message>
    <message>
        <source>100Gbps</source>
        <translation>100Gbps</translation>
    </message>
    <message>
        <source>(スタックID:%1)</source>
        <translation> (stack %1)</translation>
    </message>
    <message>
        <source>スロット:%1.%2</source>
        <translation>slot %1.%2</translation>
    </message>
    <message>
        <source>スロット:%1</source>
        <translation>slot %1</translation>
    </message>
    <message>
        <source>この機能はまだ使用できません。</source>
        <translation>This function is not available yet.</translation>
    </message>
    <message>
        <source>操作対象となるエージェントが選択されていません。</source>
        <translation>No agent is selected.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>CONFIGのインポート</source>
        <translation>CONFIG Import</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>CONFIG Export</translation>
    </message>
    <message>
        <source>スナップショット機能が動作中です。中断して実行してもよろしいですか？</source>
        <translation>A snapshot is running. Abort it and go on?</translation>
    </message>
    <message>
        <source>経路</source>
        <translation>Route</translation>
    </message>
    <message>
        <source>種類</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>機器名</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>機器ラベル</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>シリアル番号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>機種名</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>MACアドレス</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>IPアドレス</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>ファームウェアリビジョン</source>
        <translation>Firmware revision</translation>
    </message>
    <message>
        <source>前回のCONFIGインポート日時</source>
        <translation>Last CONFIG import</translation>
    </message>
    <message>
        <source>前回インポートしたCONFIGファイル</source>
        <translation>Last CONFIG file imported</translation>
    </message>
    <message>
        <source>コメント</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>機器名または機器ラベル</source>
        <translation>Device name or label</translation>
    </message>
    <message>
        <source>検索結果を表示中</source>
        <translation>Search results</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>表示件数:%1件</source>
        <translation>Shown: %1</translation>
    </message>
    <message>
        <source> %1台を選択中</source>
        <translation> %1 selected</translation>
    </message>
    <message>
        <source>インポートしたCONFIGファイル</source>
        <translation>Imported CONFIG file</translation>
    </message>
    <message>
        <source>CSVエクスポート</source>
        <translation>CSV Export</translation>
    </message>
    <message>
        <source>表示されているKaldoエージェントの一覧をCSVファイルにエクスポートします。</source>
        <translation>Exports the shown Kaldo agent list to a CSV file.</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>CSV (*.csv);;All Files (*)</source>
        <translation>CSV (*.csv);;All Files (*)</translation>
    </message>
    <message>
        <source>Unable to open file</source>
        <translation>Unable to open file</translation>
    </message>
    <message>
        <source>Kaldoエージェント一覧のCSVファイルへのエクスポートが完了しました。</source>
        <translation>The Kaldo agent list was exported to CSV.</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>手動実行</source>
        <translation>Run now</translation>
    </message>
    <message>
        <source>停止中</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>接続機器</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>ラベル：%1</source>
        <translation>Label: %1</translation>
    </message>
    <message>
        <source>機種名：%1</source>
        <translation>Model: %1</translation>
    </message>
    <message>
        <source>コメント：%1</source>
        <translation>Comment: %1</translation>
    </message>
    <message>
        <source>メーカー：%1</source>
        <translation>Maker: %1</translation>
    </message>
    <message>
        <source>MACアドレス：%1</source>
        <translation>MAC address: %1</translation>
    </message>
    <message>
        <source>スナップショット機能：%1</source>
        <translation>Snapshot: %1</translation>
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
        <source>IPアドレス：%1</source>
        <translation>IP address: %1</translation>
    </message>
    <message>
        <source>シリアル番号：%1</source>
        <translation>Serial number: %1</translation>
    </message>
    <message>
        <source>ファームウェア：%1</source>
        <translation>Firmware: %1</translation>
    </message>
    <message>
        <source>ファンの状態：</source>
        <translation>Fan state: </translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>異常</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>ファン%1回転数：%2rpm</source>
        <translation>Fan%1 speed: %2rpm</translation>
    </message>
    <message>
        <source>内部温度：%1℃</source>
        <translation>Internal temperature: %1°C</translation>
    </message>
    <message>
        <source>タイプA (ポート21-22)</source>
        <translation>Type A (ports 21-22)</translation>
    </message>
    <message>
        <source>タイプB (ポート21-22・ポート23-24)</source>
        <translation>Type B (ports 21-22, 23-24)</translation>
    </message>
    <message>
        <source>タイプC (ポート21-24)</source>
        <translation>Type C (ports 21-24)</translation>
    </message>
    <message>
        <source>無効 </source>
        <translation>Disabled </translation>
    </message>
    <message>
        <source>リンクアグリゲーション：%1</source>
        <translation>Link aggregation: %1</translation>
    </message>
    <message>
        <source>電源ユニット</source>
        <translation>Power units</translation>
    </message>
    <message>
        <source>  Power slot %1 : %2(FAN : %3rpm)</source>
        <translation>  Power slot %1 : %2(FAN : %3rpm)</translation>
    </message>
    <message>
        <source>    ポート%1：%2W (クラス%3)</source>
        <translation>    Port %1: %2W (class %3)</translation>
    </message>
    <message>
        <source>接続機器への最大供給電力量の合計：%1</source>
        <translation>Total max PoE supply: %1</translation>
    </message>
    <message>
        <source>取得中</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>接続機器への最大供給電力量の合計：%1W</source>
        <translation>Total max PoE supply: %1W</translation>
    </message>
    <message>
        <source>供給電力量：%1W / %2W</source>
        <translation>Supply: %1W / %2W</translation>
    </message>
    <message>
        <source>IPアドレスが不正なためWeb設定画面を開けません。</source>
        <translation>Invalid IP address: cannot open the web settings.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>このビルドにはマニュアルのサーバーが設定されていません。</source>
        <translation>This build has no manual server set.</translation>
    </message>
    <message>
        <source>Dante Controllerが見つかりません。Dante Controllerをインストールしてください。</source>
        <translation>Dante Controller was not found. Please install Dante Controller.</translation>
    </message>
    <message>
        <source>通知内容</source>
        <translation>Notices</translation>
    </message>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>日時</source>
        <translation>Date/time</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>履歴をファイルに保存できませんでした。
%1</source>
        <translation>Could not save the history to a file.
%1</translation>
    </message>
    <message>
        <source>帯域使用量(％)</source>
        <translation>Bandwidth (%)</translation>
    </message>
    <message>
        <source>PoE給電状態(クラス)</source>
        <translation>PoE supply (class)</translation>
    </message>
    <message>
        <source>データフォルダを作成できませんでした。</source>
        <translation>Could not create the data folder.</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>OUIファイルがありません。必要な情報をバックアップし、インストールし直してください。</source>
        <translation>The OUI file is missing. Back up your data and reinstall.</translation>
    </message>
    <message>
        <source>スナップショット機能が動作中です。アプリを終了してもよろしいですか？</source>
        <translation>A snapshot is running. Quit anyway?</translation>
    </message>
    <message>
        <source>PCにネットワークインターフェースがありません。</source>
        <translation>This PC has no network interface.</translation>
    </message>
    <message>
        <source>ネットワークインターフェースを変更すると、探索をやり直します。</source>
        <translation>Changing the network interface restarts the search.</translation>
    </message>
    <message>
        <source>現在のスナップショットは %1 に退避します。</source>
        <translation>The current snapshot is moved to %1.</translation>
    </message>
    <message>
        <source>ネットワークインターフェースを変更してもよろしいですか？</source>
        <translation>Change the network interface?</translation>
    </message>
    <message>
        <source>スナップショットファイルを退避できませんでした。</source>
        <translation>Could not move the snapshot file.</translation>
    </message>
    <message>
        <source>ネットワークインターフェースを切り替えています...</source>
        <translation>Switching the network interface...</translation>
    </message>
    <message>
        <source>%1 でキャプチャを開始できません。</source>
        <translation>Cannot start capturing on %1.</translation>
    </message>
    <message>
        <source>ネットワークをキャプチャする権限がありません。
次のコマンドで権限を与えてから起動し直してください:
sudo setcap cap_net_raw,cap_net_admin+ep %1

%2</source>
        <translation>No right to capture the network.
Grant it with this command, then start again:
sudo setcap cap_net_raw,cap_net_admin+ep %1

%2</translation>
    </message>
    <message>
        <source>ネットワーク設定のプログラム (nm-connection-editor など) がインストールされていません。</source>
        <translation>No network settings program (such as nm-connection-editor) is installed.</translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>VLAN ID</source>
        <translation>VLAN ID</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>メーカー</source>
        <translation>Maker</translation>
    </message>
    <message>
        <source>消費電力(Ｗ)</source>
        <translation>Power (W)</translation>
    </message>
    <message>
        <source>生存確認</source>
        <translation>Alive check</translation>
    </message>
    <message>
        <source>PoE給電一時停止</source>
        <translation>PoE pause</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>不明</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>取得失敗</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>Webブラウザでアクセス</source>
        <translation>Open in web browser</translation>
    </message>
    <message>
        <source>アクセス先URLの設定</source>
        <translation>Web Access URL</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>スナップショットファイルを削除できませんでした。</source>
        <translation>Could not delete the snapshot file.</translation>
    </message>
    <message>
        <source>現在のスナップショットを初期化しますか？</source>
        <translation>Clear the current snapshot?</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>スナップショットファイル(*.nms)</source>
        <translation>Snapshot files (*.nms)</translation>
    </message>
    <message>
        <source>スナップショットファイルが開けませんでした。</source>
        <translation>Could not open the snapshot file.</translation>
    </message>
    <message>
        <source>スナップショットがありません。スナップショットボタンをクリックしてスナップショットを作成してください。</source>
        <translation>No snapshot. Click the Snapshot button to take one.</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>スナップショットファイルを保存できませんでした。</source>
        <translation>Could not save the snapshot file.</translation>
    </message>
    <message>
        <source>ラベル設定ファイルのインポート</source>
        <translation>Import Label Settings</translation>
    </message>
    <message>
        <source>ラベル設定ファイル(*.nml)</source>
        <translation>Label settings files (*.nml)</translation>
    </message>
    <message>
        <source>ラベル設定ファイルを開けませんでした。</source>
        <translation>Could not open the label settings file.</translation>
    </message>
    <message>
        <source>ラベル設定ファイルのエクスポート</source>
        <translation>Export Label Settings</translation>
    </message>
    <message>
        <source>ラベル設定ファイルの保存に失敗しました。</source>
        <translation>Could not save the label settings file.</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>TZNmonitorClass</name>
    <message>
        <source>Ostrel Quorvane</source>
        <translation>Ostrel Quorvane</translation>
    </message>
    <message>
        <source>新規作成(&amp;N)</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;S)</source>
        <translation>Save &amp;As</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>PCのIPアドレス設定を開く(&amp;I)</source>
        <translation>PC &amp;IP Address Settings</translation>
    </message>
    <message>
        <source>ラベル設定のインポート</source>
        <translation>Import Labels</translation>
    </message>
    <message>
        <source>ラベル設定のエクスポート</source>
        <translation>Export Labels</translation>
    </message>
    <message>
        <source>基本設定</source>
        <translation>Basic Settings</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>ユーザーガイド</source>
        <translation>User Guide</translation>
    </message>
    <message>
        <source>Legal</source>
        <translation>Legal</translation>
    </message>
    <message>
        <source>VLANの登録</source>
        <translation>VLAN Registration</translation>
    </message>
    <message>
        <source>通知内容</source>
        <translation>Notices</translation>
    </message>
    <message>
        <source>ファイルに保存</source>
        <translation>Save to File</translation>
    </message>
    <message>
        <source>すべて削除</source>
        <translation>Delete All</translation>
    </message>
    <message>
        <source>Test1</source>
        <translation>Test1</translation>
    </message>
    <message>
        <source>Test2</source>
        <translation>Test2</translation>
    </message>
    <message>
        <source>Test3</source>
        <translation>Test3</translation>
    </message>
    <message>
        <source>IPアドレス(PC) : </source>
        <translation>PC IP address : </translation>
    </message>
    <message>
        <source>255.255.255.255</source>
        <translation>255.255.255.255</translation>
    </message>
    <message>
        <source>マップ</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>リスト</source>
        <translation>List</translation>
    </message>
    <message>
        <source>QPushButton {
 border: 0px solid rgb(0, 0, 0);
}
QPushButton:hover {
 background-color: #E0DEDE;
}</source>
        <translation>QPushButton {
 border: 0px solid rgb(0, 0, 0);
}
QPushButton:hover {
 background-color: #E0DEDE;
}</translation>
    </message>
    <message>
        <source>機器詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>32</source>
        <translation>32</translation>
    </message>
    <message>
        <source>16</source>
        <translation>16</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>0kHz  0bit  0us</source>
        <translation>0kHz  0bit  0us</translation>
    </message>
    <message>
        <source>0Kbps</source>
        <translation>0Kbps</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>Pull-up/down</source>
        <translation>Pull-up/down</translation>
    </message>
    <message>
        <source>background-color: rgb(76, 76, 76);</source>
        <translation>background-color: rgb(76, 76, 76);</translation>
    </message>
    <message>
        <source>ポート状態</source>
        <translation>Port State</translation>
    </message>
    <message>
        <source>スタックID</source>
        <translation>Stack ID</translation>
    </message>
    <message>
        <source>QPushButton {
 background-color: rgb(76, 76, 76);
}
QPushButton:hover {
 background-color: rgba(255, 255, 255, 20);
}
QPushButton:pressed {
 background-color: rgba(255, 255, 255, 10);
}</source>
        <translation>QPushButton {
 background-color: rgb(76, 76, 76);
}
QPushButton:hover {
 background-color: rgba(255, 255, 255, 20);
}
QPushButton:pressed {
 background-color: rgba(255, 255, 255, 10);
}</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>QPushButton {
 background-color: rgb(76, 76, 76);
 border: 0px;
}
QPushButton:hover {
 background-color: rgba(255, 255, 255, 20);
}
QPushButton:pressed {
 background-color: rgba(255, 255, 255, 10);
}</source>
        <translation>QPushButton {
 background-color: rgb(76, 76, 76);
 border: 0px;
}
QPushButton:hover {
 background-color: rgba(255, 255, 255, 20);
}
QPushButton:pressed {
 background-color: rgba(255, 255, 255, 10);
}</translation>
    </message>
    <message>
        <source>background-color: none;</source>
        <translation>background-color: none;</translation>
    </message>
    <message>
        <source>QPushButton {
 background-color: rgb(50, 50, 50);
}
QPushButton:hover {
 background-color: rgba(255, 255, 255, 40);
}
QPushButton:pressed {
 background-color: rgba(255, 255, 255, 30);
}</source>
        <translation>QPushButton {
 background-color: rgb(50, 50, 50);
}
QPushButton:hover {
 background-color: rgba(255, 255, 255, 40);
}
QPushButton:pressed {
 background-color: rgba(255, 255, 255, 30);
}</translation>
    </message>
    <message>
        <source>機器設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Web GUI</source>
        <translation>Web GUI</translation>
    </message>
    <message>
        <source>Dante Controller</source>
        <translation>Dante Controller</translation>
    </message>
    <message>
        <source>ソート順：</source>
        <translation>Sort: </translation>
    </message>
    <message>
        <source>接続機器</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>取得日時：</source>
        <translation>Read at: </translation>
    </message>
    <message>
        <source>QTableView {
 gridline-color: rgb(76, 76, 76);
 background-color:rgb(48, 48, 48);
}
QHeaderView::section {
 background-color:rgb(128, 128, 128);
 color:white;
}
QHeaderView {
 background-color:rgb(128, 128, 128);
}</source>
        <translation>QTableView {
 gridline-color: rgb(76, 76, 76);
 background-color:rgb(48, 48, 48);
}
QHeaderView::section {
 background-color:rgb(128, 128, 128);
 color:white;
}
QHeaderView {
 background-color:rgb(128, 128, 128);
}</translation>
    </message>
    <message>
        <source>/***** リスト表示のタブのスタイルシート ******/
QWidget#tab_Sw,
QWidget#tab_fwup,
QWidget#tab_Config {
 background-color: rgb(76, 76, 76);
}
QTabWidget::pane{
 border:0px;
}
QTabBar::tab{
 background-color: rgb(56, 56, 56);
 color: white;
 margin-right: 5px;
 min-height: 20px;
 min-width: 80px;
 padding: 5px;
}
QTabBar::tab:hover{
 background-color: rgb(96, 96, 96);
}
QTabBar::tab:selected{
 background-color: rgb(76, 76, 76);
 color: white;
}
/***** リスト表示のボタンのスタイルシート ******/
QPushButton {
 background-color: white;
}</source>
        <translation>/***** Style of the list view&apos;s tabs ******/
QWidget#tab_Sw,
QWidget#tab_fwup,
QWidget#tab_Config {
 background-color: rgb(76, 76, 76);
}
QTabWidget::pane{
 border:0px;
}
QTabBar::tab{
 background-color: rgb(56, 56, 56);
 color: white;
 margin-right: 5px;
 min-height: 20px;
 min-width: 80px;
 padding: 5px;
}
QTabBar::tab:hover{
 background-color: rgb(96, 96, 96);
}
QTabBar::tab:selected{
 background-color: rgb(76, 76, 76);
 color: white;
}
/***** Style of the list view&apos;s buttons ******/
QPushButton {
 background-color: white;
}</translation>
    </message>
    <message>
        <source>Kaldoエージェント一覧</source>
        <translation>Kaldo Agents</translation>
    </message>
    <message>
        <source>表示件数</source>
        <translation>Shown</translation>
    </message>
    <message>
        <source>QToolButton {
 background-color: rgb(76, 76, 76);
 border: 0px;
}
QToolButton:hover {
 background-color: rgba(255, 255, 255, 20);
}
QToolButton:pressed {
 background-color: rgba(255, 255, 255, 10);
}</source>
        <translation>QToolButton {
 background-color: rgb(76, 76, 76);
 border: 0px;
}
QToolButton:hover {
 background-color: rgba(255, 255, 255, 20);
}
QToolButton:pressed {
 background-color: rgba(255, 255, 255, 10);
}</translation>
    </message>
    <message>
        <source>表示の更新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>表示設定</source>
        <translation>Display Settings</translation>
    </message>
    <message>
        <source>CSVエクスポート</source>
        <translation>CSV Export</translation>
    </message>
    <message>
        <source>検索結果を表示中</source>
        <translation>Search results</translation>
    </message>
    <message>
        <source>QPushButton:hover {
 background-color: rgb(229, 241, 255);
}
QPushButton:pressed {
 background-color: rgb(204, 228, 247);
}</source>
        <translation>QPushButton:hover {
 background-color: rgb(229, 241, 255);
}
QPushButton:pressed {
 background-color: rgb(204, 228, 247);
}</translation>
    </message>
    <message>
        <source>QTableView {
 gridline-color: rgb(76, 76, 76);
 background-color:rgb(48, 48, 48);
}
QHeaderView::section {
 background-color:rgb(128, 128, 128);
 color:white;
}
QHeaderView {
 background-color:rgb(128, 128, 128);
}
QLineEdit {
 background: white;
}</source>
        <translation>QTableView {
 gridline-color: rgb(76, 76, 76);
 background-color:rgb(48, 48, 48);
}
QHeaderView::section {
 background-color:rgb(128, 128, 128);
 color:white;
}
QHeaderView {
 background-color:rgb(128, 128, 128);
}
QLineEdit {
 background: white;
}</translation>
    </message>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>この画面にはファームウェア更新対応エージェントのみ表示されます。</source>
        <translation>Only agents that support firmware update are shown here.</translation>
    </message>
    <message>
        <source>すべて選択</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>選択を解除</source>
        <translation>Clear Selection</translation>
    </message>
    <message>
        <source>CONFIGインポート/エクスポート</source>
        <translation>CONFIG Import/Export</translation>
    </message>
    <message>
        <source>CONFIGのインポート</source>
        <translation>CONFIG Import</translation>
    </message>
    <message>
        <source>CONFIGのエクスポート</source>
        <translation>CONFIG Export</translation>
    </message>
    <message>
        <source>この画面にはCONFIGインポート/エクスポート対応エージェントのみ表示されます。</source>
        <translation>Only agents that support CONFIG import/export are shown here.</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
</context>
<context>
    <name>TableWidgetItemChangeDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VlanIdSettingDialog</name>
    <message>
        <source>VLANの登録</source>
        <translation>VLAN Registration</translation>
    </message>
    <message>
        <source>QDialog { background-color: white; }</source>
        <translation>QDialog { background-color: white; }</translation>
    </message>
    <message>
        <source>Quorvaneで使用するVLAN情報を登録します。</source>
        <translation>Registers the VLANs Quorvane uses.</translation>
    </message>
    <message>
        <source>QTableView {
    background-color:rgb(240,240,240);
}

QHeaderView::section {
    background-color:rgb(240, 240, 240);
    color: rgb(0,0,0);
}

QHeaderView {
    background-color:rgb(240, 240, 240);
}
</source>
        <translation>QTableView {
    background-color:rgb(240,240,240);
}

QHeaderView::section {
    background-color:rgb(240, 240, 240);
    color: rgb(0,0,0);
}

QHeaderView {
    background-color:rgb(240, 240, 240);
}
</translation>
    </message>
    <message>
        <source>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</source>
        <translation>color: white; background-color: rgb(0, 0, 127);	border-style: outset; border-width: 2px; border-radius: 5px; border-color: beige; min-width: 4em; min-height: 2em;</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>configapplydialog</name>
    <message>
        <source>指定したCONFIGファイルをエージェントにインポートします。
※ CONFIGのインポート完了後、エージェントは再起動されます。</source>
        <translation>Imports the chosen CONFIG file into the agent.
* The agent restarts after the import.</translation>
    </message>
    <message>
        <source>インポートするCONFIGファイル</source>
        <translation>CONFIG file to import</translation>
    </message>
    <message>
        <source>ファイル選択</source>
        <translation>Choose File</translation>
    </message>
    <message>
        <source>種別</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>詳細</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>CONFIGのインポート</source>
        <translation>CONFIG Import</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>CONFIGをインポート中です。</source>
        <translation>Importing CONFIG.</translation>
    </message>
    <message>
        <source>CONFIGのインポートが完了しました。</source>
        <translation>The CONFIG import is complete.</translation>
    </message>
    <message>
        <source>yyyy/MM/dd hh:mm:ss</source>
        <translation>yyyy/MM/dd hh:mm:ss</translation>
    </message>
    <message>
        <source>タイムアウトが発生したため、CONFIGのインポートに失敗しました。</source>
        <translation>The CONFIG import failed: timeout.</translation>
    </message>
    <message>
        <source>DANTEモードを使用中またはアクセス権限が無いため、CONFIGのインポートに失敗しました。</source>
        <translation>The CONFIG import failed: DANTE mode in use or no access right.</translation>
    </message>
    <message>
        <source>CONFIGのインポートに失敗しました。</source>
        <translation>The CONFIG import failed.</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます（上限 16 MB）。</source>
        <translation>The file is too large (limit 16 MB).</translation>
    </message>
</context>
<context>
    <name>firmupdatedialog</name>
    <message>
        <source>ファームウェア更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>PCからのファームウェア更新</source>
        <translation>Firmware update from PC</translation>
    </message>
    <message>
        <source>ファイル選択</source>
        <translation>Choose File</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>※ファームウェア更新後、スイッチを再起動します</source>
        <translation>* The switch restarts after the firmware update</translation>
    </message>
    <message>
        <source>ファームウェア更新要求中</source>
        <translation>Requesting update</translation>
    </message>
    <message>
        <source>ファームウェア更新中断</source>
        <translation>Abort Update</translation>
    </message>
    <message>
        <source>ファームウェア更新中断処理中</source>
        <translation>Aborting update</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>ファームウェア更新に失敗しました。</source>
        <translation>The firmware update failed.</translation>
    </message>
    <message>
        <source>このエージェントの機種が分からないため、ファームウェアを更新できません。
機種名が表示されてから、もう一度ファイルを選択してください。</source>
        <translation>This agent&apos;s model is unknown, so its firmware cannot be updated.
Choose the file again once the model is shown.</translation>
    </message>
    <message>
        <source>選択したファイルは%1のファームウェアではありません。</source>
        <translation>The chosen file is not firmware for %1.</translation>
    </message>
    <message>
        <source>選択したファイルが%1のファームウェアであることを確認できません。
このファイルを使用しますか？</source>
        <translation>Cannot confirm that the file is firmware for %1.
Use this file?</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>他のファームウェア更新を実行中のため、更新を開始できませんでした。
実行中の更新が終わってから、もう一度実行してください。</source>
        <translation>Another firmware update is running; this one could not start.
Run it again when that update has finished.</translation>
    </message>
</context>
<context>
    <name>ipaddrsetdialog</name>
    <message>
        <source>IPアドレス設定</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>IPアドレスを自動的に取得する</source>
        <translation>Get an IP address automatically</translation>
    </message>
    <message>
        <source>次のIPアドレスを使う</source>
        <translation>Use this IP address</translation>
    </message>
    <message>
        <source>※PC自体のサブネットと同じサブネットにする必要があります</source>
        <translation>* Must be in the PC&apos;s own subnet</translation>
    </message>
    <message>
        <source>IPアドレス：</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>サブネットマスク：</source>
        <translation>Subnet mask:</translation>
    </message>
    <message>
        <source>サブネットマスクが正しくありません。</source>
        <translation>The subnet mask is invalid.</translation>
    </message>
    <message>
        <source>0.0.0.0 は設定できません。</source>
        <translation>0.0.0.0 cannot be set.</translation>
    </message>
    <message>
        <source>255.255.255.255 は設定できません。</source>
        <translation>255.255.255.255 cannot be set.</translation>
    </message>
    <message>
        <source>ループバックアドレスは設定できません。</source>
        <translation>A loopback address cannot be set.</translation>
    </message>
    <message>
        <source>マルチキャストアドレスは設定できません。</source>
        <translation>A multicast address cannot be set.</translation>
    </message>
    <message>
        <source>ネットワークアドレスは設定できません。</source>
        <translation>A network address cannot be set.</translation>
    </message>
    <message>
        <source>ブロードキャストアドレスは設定できません。</source>
        <translation>A broadcast address cannot be set.</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>IPアドレスの設定に失敗しました。</source>
        <translation>Could not set the IP address.</translation>
    </message>
    <message>
        <source>IPアドレスを設定しました。</source>
        <translation>The IP address was set.</translation>
    </message>
</context>
</TS>
