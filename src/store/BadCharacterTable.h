// The 388 machine-dependent characters: what code page 932 maps its codes
// 0xFA40..0xFC4B to, in code order. Kept as escapes so no editor can
// normalize the compatibility ideographs into their common kanji.
#pragma once

// Ten characters to a row and eight in the last: 38 x 10 + 8 = 388. The adjacent literals join
// into one array, and the numbers beside the rows count from 1 while the array counts from 0, so 纊
// (U+7E8A), the 29th, is at index 28. The order is not ascending by Unicode value (U+2170 comes
// before U+2160), so a lookup has to scan and cannot use a binary search. Matching is by exact
// code: U+FA19 is listed but the common 神, U+795E, is not, so text normalized before the check
// would no longer match.
inline constexpr char16_t kBadCharacterTable[] =
    u"\u2170\u2171\u2172\u2173\u2174\u2175\u2176\u2177\u2178\u2179" // 1-10 ⅰⅱⅲⅳⅴⅵⅶⅷⅸⅹ
    u"\u2160\u2161\u2162\u2163\u2164\u2165\u2166\u2167\u2168\u2169" // 11-20 ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ
    u"\uFFE2\uFFE4\uFF07\uFF02\u3231\u2116\u2121\u2235\u7E8A\u891C" // 21-30 ￢￤＇＂㈱№℡∵纊褜
    u"\u9348\u9288\u84DC\u4FC9\u70BB\u6631\u68C8\u92F9\u66FB\u5F45" // 31-40 鍈銈蓜俉炻昱棈鋹曻彅
    u"\u4E28\u4EE1\u4EFC\u4F00\u4F03\u4F39\u4F56\u4F92\u4F8A\u4F9A" // 41-50 丨仡仼伀伃伹佖侒侊侚
    u"\u4F94\u4FCD\u5040\u5022\u4FFF\u501E\u5046\u5070\u5042\u5094" // 51-60 侔俍偀倢俿倞偆偰偂傔
    u"\u50F4\u50D8\u514A\u5164\u519D\u51BE\u51EC\u5215\u529C\u52A6" // 61-70 僴僘兊兤冝冾凬刕劜劦
    u"\u52C0\u52DB\u5300\u5307\u5324\u5372\u5393\u53B2\u53DD\uFA0E" // 71-80 勀勛匀匇匤卲厓厲叝﨎
    u"\u549C\u548A\u54A9\u54FF\u5586\u5759\u5765\u57AC\u57C8\u57C7" // 81-90 咜咊咩哿喆坙坥垬埈埇
    u"\uFA0F\uFA10\u589E\u58B2\u590B\u5953\u595B\u595D\u5963\u59A4" // 91-100 﨏塚增墲夋奓奛奝奣妤
    u"\u59BA\u5B56\u5BC0\u752F\u5BD8\u5BEC\u5C1E\u5CA6\u5CBA\u5CF5" // 101-110 妺孖寀甯寘寬尞岦岺峵
    u"\u5D27\u5D53\uFA11\u5D42\u5D6D\u5DB8\u5DB9\u5DD0\u5F21\u5F34" // 111-120 崧嵓﨑嵂嵭嶸嶹巐弡弴
    u"\u5F67\u5FB7\u5FDE\u605D\u6085\u608A\u60DE\u60D5\u6120\u60F2" // 121-130 彧德忞恝悅悊惞惕愠惲
    u"\u6111\u6137\u6130\u6198\u6213\u62A6\u63F5\u6460\u649D\u64CE" // 131-140 愑愷愰憘戓抦揵摠撝擎
    u"\u654E\u6600\u6615\u663B\u6609\u662E\u661E\u6624\u6665\u6657" // 141-150 敎昀昕昻昉昮昞昤晥晗
    u"\u6659\uFA12\u6673\u6699\u66A0\u66B2\u66BF\u66FA\u670E\uF929" // 151-160 晙晴晳暙暠暲暿曺朎朗
    u"\u6766\u67BB\u6852\u67C0\u6801\u6844\u68CF\uFA13\u6968\uFA14" // 161-170 杦枻桒柀栁桄棏﨓楨﨔
    u"\u6998\u69E2\u6A30\u6A6B\u6A46\u6A73\u6A7E\u6AE2\u6AE4\u6BD6" // 171-180 榘槢樰橫橆橳橾櫢櫤毖
    u"\u6C3F\u6C5C\u6C86\u6C6F\u6CDA\u6D04\u6D87\u6D6F\u6D96\u6DAC" // 181-190 氿汜沆汯泚洄涇浯涖涬
    u"\u6DCF\u6DF8\u6DF2\u6DFC\u6E39\u6E5C\u6E27\u6E3C\u6EBF\u6F88" // 191-200 淏淸淲淼渹湜渧渼溿澈
    u"\u6FB5\u6FF5\u7005\u7007\u7028\u7085\u70AB\u710F\u7104\u715C" // 201-210 澵濵瀅瀇瀨炅炫焏焄煜
    u"\u7146\u7147\uFA15\u71C1\u71FE\u72B1\u72BE\u7324\uFA16\u7377" // 211-220 煆煇凞燁燾犱犾猤猪獷
    u"\u73BD\u73C9\u73D6\u73E3\u73D2\u7407\u73F5\u7426\u742A\u7429" // 221-230 玽珉珖珣珒琇珵琦琪琩
    u"\u742E\u7462\u7489\u749F\u7501\u756F\u7682\u769C\u769E\u769B" // 231-240 琮瑢璉璟甁畯皂皜皞皛
    u"\u76A6\uFA17\u7746\u52AF\u7821\u784E\u7864\u787A\u7930\uFA18" // 241-250 皦益睆劯砡硎硤硺礰礼
    u"\uFA19\uFA1A\u7994\uFA1B\u799B\u7AD1\u7AE7\uFA1C\u7AEB\u7B9E" // 251-260 神祥禔福禛竑竧靖竫箞
    u"\uFA1D\u7D48\u7D5C\u7DB7\u7DA0\u7DD6\u7E52\u7F47\u7FA1\uFA1E" // 261-270 精絈絜綷綠緖繒罇羡羽
    u"\u8301\u8362\u837F\u83C7\u83F6\u8448\u84B4\u8553\u8559\u856B" // 271-280 茁荢荿菇菶葈蒴蕓蕙蕫
    u"\uFA1F\u85B0\uFA20\uFA21\u8807\u88F5\u8A12\u8A37\u8A79\u8AA7" // 281-290 﨟薰蘒﨡蠇裵訒訷詹誧
    u"\u8ABE\u8ADF\uFA22\u8AF6\u8B53\u8B7F\u8CF0\u8CF4\u8D12\u8D76" // 291-300 誾諟諸諶譓譿賰賴贒赶
    u"\uFA23\u8ECF\uFA24\uFA25\u9067\u90DE\uFA26\u9115\u9127\u91DA" // 301-310 﨣軏﨤逸遧郞都鄕鄧釚
    u"\u91D7\u91DE\u91ED\u91EE\u91E4\u91E5\u9206\u9210\u920A\u923A" // 311-320 釗釞釭釮釤釥鈆鈐鈊鈺
    u"\u9240\u923C\u924E\u9259\u9251\u9239\u9267\u92A7\u9277\u9278" // 321-330 鉀鈼鉎鉙鉑鈹鉧銧鉷鉸
    u"\u92E7\u92D7\u92D9\u92D0\uFA27\u92D5\u92E0\u92D3\u9325\u9321" // 331-340 鋧鋗鋙鋐﨧鋕鋠鋓錥錡
    u"\u92FB\uFA28\u931E\u92FF\u931D\u9302\u9370\u9357\u93A4\u93C6" // 341-350 鋻﨨錞鋿錝錂鍰鍗鎤鏆
    u"\u93DE\u93F8\u9431\u9445\u9448\u9592\uF9DC\uFA29\u969D\u96AF" // 351-360 鏞鏸鐱鑅鑈閒隆﨩隝隯
    u"\u9733\u973B\u9743\u974D\u974F\u9751\u9755\u9857\u9865\uFA2A" // 361-370 霳霻靃靍靏靑靕顗顥飯
    u"\uFA2B\u9927\uFA2C\u999E\u9A4E\u9AD9\u9ADC\u9B75\u9B72\u9B8F" // 371-380 飼餧館馞驎髙髜魵魲鮏
    u"\u9BB1\u9BBB\u9C00\u9D70\u9D6B\uFA2D\u9E19\u9ED1" // 381-388 鮱鮻鰀鵰鵫鶴鸙黑
    ;

// The literal ends in a null character that sizeof counts too: 389 units of 2 bytes are 778 bytes,
// 778 / 2 = 389, less 1 gives 388. Without the subtraction a loop up to this count would also
// treat U+0000 as a listed character.
inline constexpr int kBadCharacterCount = sizeof(kBadCharacterTable) / sizeof(char16_t) - 1;
// Stops the build when an edit drops or adds a character. It checks the number only, so a mistyped
// or swapped escape still passes. A character above U+FFFF would take two units and count as two,
// and a search by single QChar could not match it.
static_assert(kBadCharacterCount == 388);
