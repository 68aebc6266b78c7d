// The error words as the user reads them.
#include "pellix/client/client.h"

#include "platform/codepage.h"

#include <cstring>

namespace pellix {

STRING ErrorWordText(const char* word)
{
    static const struct {
        const char* word;
        const char* text;
    } texts[] = {
        {"PROTOCOL", "プロトコルが異なります。"},
        {"VERSION", "ヴァージョンが一致しません。"},
        {"STOPPING", "サービスは休止中です。"},
        {"BUSY", "サーバが混雑しています。"},
        {"REFUSAL", "アクセスを拒否されました。"},
        {"NOUSER", "ユーザー登録されていません。"},
        {"NODATA", "データーが登録されていません。"},
        {"PASSWORD", "パスワードが一致しません。"},
        {"EXIST", "ユーザー名は既に使用されています。"},
        {"SYSTEM", "サーバが正常に機能していません。"},
        {"USERLIMIT", "ユーザーの制限を超過します。"},
        {"SIZE", "ファイルのサイズが大きすぎます。"},
        {"DISKFULL", "サーバの容量が不足しています。"},
        {"DISAPPROVAL", "許可されていません。"},
        {"PARAMETER", "パラメーターが間違っています。"},
        {"DISCONNECT", "ネットワークが切断されました。"},
        // The client's own words: a reply it refused, a redirect it did not follow.
        {"BADREPLY", "サーバの応答が正しくありません。"},
        {"REDIRECT", "別のサーバへの接続は行いませんでした。"},
    };
    for (const auto& t : texts)
        if (word && std::strcmp(word, t.word) == 0)
            return JText(t.text);
    return {};
}

STRING JText(const char* utf8) { return platform::Utf8ToAnsi(utf8 ? utf8 : ""); }

} // namespace pellix
