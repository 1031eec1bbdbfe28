#pragma once
// Names the whole system shares: the system variables, the language codes
// and the icon glyphs. The texts are constants from library load on.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace constant {

// Names of the system variables, which the variable manager creates and
// registers in this order when it is constructed.
class SysVar {
public:
    static const std::string Now;           // "$time": seconds since 1970
    static const std::string Hour;          // "$hour"
    static const std::string Hour12;        // "$hour12"
    static const std::string Minute;        // "$minute"
    static const std::string Second;        // "$second"
    static const std::string LoginTime;     // "$logintime"
    static const std::string WorkTime;      // "$worktime"
    static const std::string PoweronTime;   // "$powerontime"
    static const std::string UserID;        // "$uid"
    static const std::string UserName;      // "$uname"
    static const std::string UserGrp;       // "$ugrp"
    static const std::string Language;      // "$language": the only savable one
    static const std::string RcvMsg;        // "$rcvmsg"
    static const std::string SndMsg;        // "$sndmsg"
    static const std::string NullVar;       // "$null": answers unknown names
    static const std::string PrgressRat;    // "$prgressrat"
    static const std::string PrgressMsg;    // "$prgressmsg"
    static const std::string VerStamp;      // "$verstamp": YYMMDDhhmmss of the build
    static const std::string ResvInt0;      // "$resvint0": worker completion
    static const std::string ResvInt1;      // "$resvint1"
    static const std::string ResvInt2;      // "$resvint2"
    static const std::string ResvInt3;      // "$resvint3"
    static const std::string WifiStatus;    // "$wifistatus"
    static const std::string WifiSsid;      // "$wifissid"
    static const std::string FGStatus;      // "$fgstatus"
    static const std::string FGSsid;        // "$fgssid"
    static const std::string ETH0_IP;       // "$eth0ip"
    static const std::string ETH1_IP;       // "$eth1ip"
    static const std::string WLAN_IP;       // "$wlanip"
    static const std::string FG_IP;         // "$fgip"
    static const std::string LAST_TOUCH;    // "$lasttouch"
    static const std::string CurrentInput;  // "$currentinput"
    static const std::string InputUL;       // "$inputul"
    static const std::string InputLL;       // "$inputll"
    static const std::string OTAStatus;     // "$otastatus"
    static const std::string OTAMsg;        // "$otamag"
    static const std::string SN;            // "$SN"
    static const std::string WarningQty;    // "$warnqty"
    static const std::string CLOUDSTATUS;   // "$cloudstatus"
    static const std::string CLOUDBARCODE;  // "$cloudbarcode"

    // One system variable: its name and the type code of its class (60 for
    // the untyped "$null").
    struct Entry {
        const std::string* name;
        uint8_t type;
    };
    // All of them, in creation and registration order.
    static const std::vector<Entry>& all();

    // YYMMDDhhmmss of the date and time this library was built.
    static std::string buildStamp();
};

// Language codes; zh_CN is the start language.
class Language {
public:
    static const std::string zh_CN;
    static const std::string zh_TW;
    static const std::string en_US;
    static const std::string ar_AR;
    static const std::string fr_FR;
    static const std::string de_DE;
    static const std::string ko_KR;
    static const std::string es_ES;
    static const std::string ja_JP;
    static const std::string vi_VN;
    static const std::string ru_RU;

    // The codes above, in that order.
    static const std::vector<std::string>& all();
};

// Glyph texts (UTF-8) of the built-in symbols the label widget shows.
class ICON {
public:
    static constexpr uint8_t kCount = 62;
    // Entry 0 is the bullet, 1..61 the graphics library's symbols; null for
    // n above 61.
    static const char* get(uint8_t n);
};

}  // namespace constant
}  // namespace zel
