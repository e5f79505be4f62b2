// Message queues: posting, sending across threads, retrieval with its
// priorities (sent, posted and input, quit, paint, timers), timers, hooks and
// waits that keep answering sent messages.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/system/process.h"
#include "platform/win/win_internal.h"
#include "platform/rtl/scope.h"

namespace winimpl {

// Deadlines and timer due times use this 64-bit millisecond count, so adding a timeout to it does
// not wrap the way the 32-bit Tick does after about 49.7 days.
uint64_t NowMs() { return GetTickCount64(); }
// Message times are tick counts, so callers may compare them with GetTickCount.
DWORD Tick() { return GetTickCount(); }

namespace {

// Maps each thread id to its queue. The pointer is weak, so the registry never keeps a queue alive
// after its thread's holder released it, and lock() yields null for a queue that is gone.
std::map<DWORD, std::weak_ptr<TThreadQueue>>& QueueRegistry() {
    static std::map<DWORD, std::weak_ptr<TThreadQueue>> r;
    return r;
}
// Addresses of hooks handed out as HHOOK values. UnhookWindowsHookEx checks membership before it
// reads through a handle, so an unknown or already unhooked handle gives FALSE rather than being
// dereferenced.
std::set<const THook*>& LiveHooks() {
    static std::set<const THook*> s;
    return s;
}

// Ends a thread's queue when the thread ends: senders waiting on it give up.
struct TQueueHolder {
    // Stays null until the thread first calls CurrentQueueShared; a thread that never touched its
    // queue skips all of the teardown below.
    std::shared_ptr<TThreadQueue> Queue;
    // Dead is set first, so SendCross, PostAny and WaitForReply stop targeting the queue. Each
    // pending sent record is marked Done, so its sender's WaitForReply returns with whatever
    // Result the record already holds. Hooks are marked Removed so chains already running skip
    // them, and their handles leave LiveHooks so unhooking them later returns FALSE.
    ~TQueueHolder() {
        if (!Queue) return;
        Lock lk(UserMutex());
        Queue->Dead = true;
        DestroyThreadWindows(Queue->ThreadId);
        for (auto& s : Queue->Sent) s->Done = true;
        Queue->Sent.clear();
        for (auto& list : Queue->Hooks)
            for (auto& h : list) {
                h->Removed = true;
                LiveHooks().erase(h.get());
            }
        QueueRegistry().erase(Queue->ThreadId);
        WakeAll();
    }
};
// Being thread_local, its destructor runs when the owning thread exits, which is what ends that
// thread's queue.
thread_local TQueueHolder tQueue;

// The hook call in progress on this thread, for CallNextHookEx.
struct THookCall {
    int IdHook;
    std::vector<std::shared_ptr<THook>> Chain;
    LPARAM LA, LW;
};
thread_local std::vector<THookCall> tHookCalls;

// Both bounds at zero means no filter. Otherwise the range is inclusive: with lo=5 and hi=9, the
// values 5 and 9 match and 10 does not. Any lo greater than hi, other than 0/0, matches nothing.
bool RangeMatches(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

// A null filter accepts every message. A filter of -1 accepts only thread messages with no window.
// Any other filter accepts that window itself, or a window IsDescendant reports for the pair.
bool WindowMatches(HWND msgHwnd, HWND filter) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return msgHwnd == nullptr;
    if (msgHwnd == filter) return true;
    return IsDescendant(filter, msgHwnd);
}

}  // namespace

// The queue is created lazily on first use. tQueue is per thread, so only the registry insertion
// needs UserMutex.
std::shared_ptr<TThreadQueue> CurrentQueueShared() {
    if (!tQueue.Queue) {
        auto q = std::make_shared<TThreadQueue>();
        q->ThreadId = GetCurrentThreadId();
        Lock lk(UserMutex());
        QueueRegistry()[q->ThreadId] = q;
        tQueue.Queue = q;
    }
    return tQueue.Queue;
}
// The raw pointer stays valid while the thread's holder keeps the queue, which lasts until the
// thread exits.
TThreadQueue* CurrentQueue() { return CurrentQueueShared().get(); }

// Returns null both when the thread never made a queue and when its queue has already been
// released.
std::shared_ptr<TThreadQueue> QueueOfThread(DWORD tid) {
    Lock lk(UserMutex());
    auto it = QueueRegistry().find(tid);
    if (it == QueueRegistry().end()) return nullptr;
    return it->second.lock();
}

// front puts the message ahead of everything already posted, so PeekOnce reads it before older
// messages. The input flag decides how GetQueueStatus counts the message and makes it a barrier
// for TakeReadyKeyStates.
void PostToQueue(TThreadQueue* q, const MSG& m, bool input, bool front) {
    TQueuedMessage qm{m, input};
    if (front)
        q->Posted.push_front(qm);
    else
        q->Posted.push_back(qm);
    WakeAll();
}

namespace {
// Key-up and button-up messages. Dropping one of these would leave that key or button marked down
// in the thread's key state.
bool IsRelease(UINT m) {
    switch (m) {
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONUP:
        case WM_NCMBUTTONUP: return true;
        default: return false;
    }
}
}  // namespace

// Visits every registered queue. For example, the queue [button-down h, button-up h, other
// window's message] becomes [state-only release, other window's message]. The release loses its
// window but still clears the button when TakeReadyKeyStates reaches it. Timers owned by h are
// dropped as well.
void PurgeWindow(HWND h) {
    for (auto& [tid, wq] : QueueRegistry()) {
        auto q = wq.lock();
        if (!q) continue;
        // A release the window will not take still lets go of its key in the
        // thread's state; the rest of its messages go.
        for (TQueuedMessage& m : q->Posted)
            if (m.Msg.hwnd == h && m.Input && IsRelease(m.Msg.message)) {
                m.Msg.hwnd = nullptr;
                m.Input = false;
                m.KeyStateOnly = true;
            }
        // remove_if keeps the survivors in their original order, so FIFO delivery of the remaining
        // messages is unchanged.
        q->Posted.erase(std::remove_if(q->Posted.begin(), q->Posted.end(),
                                       [h](const TQueuedMessage& m) { return m.Msg.hwnd == h && !m.KeyStateOnly; }),
                        q->Posted.end());
        q->Timers.erase(std::remove_if(q->Timers.begin(), q->Timers.end(), [h](const TTimer& t) { return t.Hwnd == h; }),
                        q->Timers.end());
    }
}

// Handles every message sent to this thread, oldest first, until Sent is empty. The lock is
// dropped while the window procedure runs, because the procedure may itself send, post or wait.
// The return value tells whether anything was handled.
bool ReceiveSent() {
    TThreadQueue* q = CurrentQueue();
    bool any = false;
    for (;;) {
        std::shared_ptr<TSentMessage> s;
        {
            Lock lk(UserMutex());
            if (q->Sent.empty()) break;
            s = q->Sent.front();
            q->Sent.pop_front();
            // The record is pushed before the procedure runs, so ReplyMessage and InSendMessage
            // inside it find the record at the back. Nested receives pop in reverse order.
            q->Receiving.push_back(s);
        }
        any = true;
        // The target window belongs to this thread, so this takes the same-thread path, with its
        // procedure and CALLWNDPROC hooks.
        LRESULT r = SendInternal(s->Hwnd, s->Message, s->WParam, s->LParam, s->Unicode);
        Lock lk(UserMutex());
        q->Receiving.pop_back();
        // A sender that gave up has its answer already (a failure): a late one is dropped.
        if (!s->Replied && !s->Abandoned) s->Result = r;
        s->Done = true;
        WakeAll();
    }
    return any;
}

// ---- Hooks ----------------------------------------------------------------
bool HasHooks(int idHook) {
    // Hook ids -1 to 14 map to Hooks[0] through Hooks[15]. For example, WH_MSGFILTER (-1) maps to
    // index 0.
    if (idHook < -1 || idHook > 14) return false;
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    for (auto& h : q->Hooks[idHook + 1])
        if (!h->Removed) return true;
    return false;
}

// Calls only the first hook from index on that is not removed. Continuing the chain is up to that
// hook, through CallNextHookEx. The result is 0 once the chain is exhausted. Removed is read under
// the lock because UnhookWindowsHookEx writes it under the lock.
static LRESULT CallHookAt(const THookCall& call, std::size_t index, int code, WPARAM w) {
    for (std::size_t i = index; i < call.Chain.size(); ++i) {
        const auto& h = call.Chain[i];
        bool removed;
        {
            Lock lk(UserMutex());
            removed = h->Removed;
        }
        if (removed) continue;
        return h->Proc(code, w, h->Unicode ? call.LW : call.LA);
    }
    return 0;
}

// Hooks set or unhooked during the call leave the snapshot's order alone; unhooked ones are
// skipped through Removed. The call is pushed on tHookCalls so CallNextHookEx can find where to
// continue. The scope guard pops it even if a hook exits by an exception.
LRESULT CallHooks(int idHook, int code, WPARAM w, LPARAM lA, LPARAM lW) {
    if (idHook < -1 || idHook > 14) return 0;
    TThreadQueue* q = CurrentQueue();
    THookCall call{idHook, {}, lA, lW};
    {
        Lock lk(UserMutex());
        for (auto& h : q->Hooks[idHook + 1])
            if (!h->Removed) call.Chain.push_back(h);
    }
    if (call.Chain.empty()) return 0;
    tHookCalls.push_back(call);
    LRESULT r;
    {
        rtl::TScopeExit PopHookCall([&] { tHookCalls.pop_back(); });
        r = CallHookAt(tHookCalls.back(), 0, code, w);
    }
    return r;
}

}  // namespace winimpl

using namespace winimpl;

// Fails with null for a missing procedure, an id outside -1 to 14, or another thread's id.
// push_front makes the newest hook run first. The HHOOK returned is the THook's own address,
// recorded in LiveHooks.
static HHOOK SetHook(int id, HOOKPROC proc, DWORD tid, bool unicode) {
    if (!proc || id < -1 || id > 14) return nullptr;
    if (tid != 0 && tid != GetCurrentThreadId()) return nullptr;  // hooks are thread-local here
    TThreadQueue* q = CurrentQueue();
    auto h = std::make_shared<THook>();
    h->IdHook = id;
    h->Proc = proc;
    h->Unicode = unicode;
    h->ThreadId = q->ThreadId;
    Lock lk(UserMutex());
    q->Hooks[id + 1].push_front(h);
    LiveHooks().insert(h.get());
    return reinterpret_cast<HHOOK>(h.get());
}
HHOOK SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE, DWORD tid) {
    return SetHook(id, proc, tid, /*unicode=*/false);
}
HHOOK SetWindowsHookExW(int id, HOOKPROC proc, HINSTANCE, DWORD tid) {
    return SetHook(id, proc, tid, /*unicode=*/true);
}

// The handle leaves LiveHooks before the queue is looked at, so unhooking it a second time returns
// FALSE. Erasing the hook from the list drops only the list's reference; snapshots in running
// calls still hold the object.
BOOL UnhookWindowsHookEx(HHOOK hhk) {
    Lock lk(UserMutex());
    const THook* target = reinterpret_cast<const THook*>(hhk);
    if (!LiveHooks().count(target)) return FALSE;
    auto q = QueueRegistry()[target->ThreadId].lock();
    LiveHooks().erase(target);
    if (!q) return FALSE;
    auto& list = q->Hooks[target->IdHook + 1];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == target) {
            (*it)->Removed = true;  // a call in progress still sees the rest of the chain
            list.erase(it);
            return TRUE;
        }
    return FALSE;
}

// Searches the innermost call first and resumes right after hhk. The work is done on a copy, so a
// replaced lParam does not alter the stored call. When hhk is in no running call, the result is 0.
LRESULT CallNextHookEx(HHOOK hhk, int code, WPARAM w, LPARAM l) {
    // Find the call in progress that holds this hook and go on after it.
    for (auto it = tHookCalls.rbegin(); it != tHookCalls.rend(); ++it) {
        for (std::size_t i = 0; i < it->Chain.size(); ++i)
            if (reinterpret_cast<HHOOK>(it->Chain[i].get()) == hhk) {
                THookCall call = *it;
                // The caller may hand on a record of its own: keep it for hooks of its kind.
                if (l != call.LA && l != call.LW) call.LA = call.LW = l;
                else if (it->Chain[i]->Unicode) call.LW = l;
                else call.LA = l;
                return CallHookAt(call, i + 1, code, w);
            }
    }
    return 0;
}

// The system filter runs first, and a nonzero result there returns TRUE without running the
// thread's filter. Both lParam slots get the same MSG pointer, because MSG carries no text; that
// is why the W form just forwards here.
BOOL CallMsgFilterA(LPMSG m, int code) {
    if (!m) return FALSE;
    if (HasHooks(WH_SYSMSGFILTER) &&
        CallHooks(WH_SYSMSGFILTER, code, 0, reinterpret_cast<LPARAM>(m), reinterpret_cast<LPARAM>(m)))
        return TRUE;
    return HasHooks(WH_MSGFILTER) &&
           CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(m), reinterpret_cast<LPARAM>(m)) != 0;
}
BOOL CallMsgFilterW(LPMSG m, int code) { return CallMsgFilterA(m, code); }

// ---- Sending --------------------------------------------------------------
namespace winimpl {

// Waits for a message sent to another thread. Answers messages sent to this
// thread meanwhile (unless blocking), so two threads sending to each other
// do not deadlock.
static bool WaitForReply(const std::shared_ptr<TSentMessage>& s, const std::shared_ptr<TThreadQueue>& target,
                         uint64_t timeoutMs, bool block) {
    // With INFINITE the deadline becomes UINT64_MAX, and the sleep is capped at 1000 ms so Dead
    // and the deadline are rechecked. For example, timeoutMs=2500 with no reply gives waits of up
    // to 1000, 1000 and 500 ms.
    uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : NowMs() + timeoutMs;
    for (;;) {
        if (!block) ReceiveSent();
        Lock lk(UserMutex());
        if (s->Done || s->Replied) return true;
        if (target->Dead) return false;
        // Messages that arrived after ReceiveSent are answered at once rather than after a sleep.
        // With block set, they are left for later.
        if (!CurrentQueue()->Sent.empty() && !block) continue;
        uint64_t now = NowMs();
        if (now >= deadline) {
            // Not taken yet: it is never delivered, so the receiver cannot act on
            // arguments (buffers, records) the sender no longer keeps, nor do what
            // the sender was told had failed.
            s->Abandoned = true;
            // If the receiver has already taken the message, nothing is erased here. Abandoned
            // then stops ReceiveSent and ReplyMessage from writing a Result.
            target->Sent.erase(std::remove(target->Sent.begin(), target->Sent.end(), s), target->Sent.end());
            return false;
        }
        uint64_t wait = std::min<uint64_t>(deadline - now, 1000);
        UserWake().wait_for(lk, std::chrono::milliseconds(wait));
    }
}

// Called with lk held. If the target is missing or dead, it returns 0 with lk still held.
// Otherwise it unlocks lk before waiting and never relocks it, so the caller must not rely on lk
// afterward. Result is read under a fresh lock because the receiver writes it under the lock.
static LRESULT SendCross(TWnd* w, UINT m, WPARAM wp, LPARAM lp, bool unicode, uint64_t timeout, bool block,
                         bool* ok, Lock& lk) {
    auto target = w->Queue;
    auto s = std::make_shared<TSentMessage>();
    s->Hwnd = w->Handle;
    s->Message = m;
    s->WParam = wp;
    s->LParam = lp;
    s->Unicode = unicode;
    if (!target || target->Dead) {
        if (ok) *ok = false;
        return 0;
    }
    target->Sent.push_back(s);
    WakeAll();
    lk.unlock();
    bool done = WaitForReply(s, target, timeout, block);
    if (ok) *ok = done;
    Lock lk2(UserMutex());
    return done ? s->Result : 0;
}

// For this thread's window, the procedure and its Unicode flag are read under the lock. The lock
// is released before the hooks and the procedure run, because they call back into functions that
// lock. Windows of other threads get an unlimited, non-blocking cross-thread send.
LRESULT SendInternal(HWND h, UINT m, WPARAM wp, LPARAM lp, bool argsUnicode) {
    Lock lk(UserMutex());
    TWnd* w = Find(h);
    if (!w) return 0;
    if (w->ThreadId != GetCurrentThreadId())
        return SendCross(w, m, wp, lp, argsUnicode, INFINITE, /*block=*/false, /*ok=*/nullptr, lk);
    WNDPROC proc = w->Proc;
    bool uni = w->Unicode;
    lk.unlock();
    if (HasHooks(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp{lp, wp, m, h};
        CallHooks(WH_CALLWNDPROC, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwp), reinterpret_cast<LPARAM>(&cwp));
    }
    LRESULT r = CallProc(proc, uni, argsUnicode, h, m, wp, lp);
    if (HasHooks(WH_CALLWNDPROCRET)) {
        CWPRETSTRUCT cwr{r, lp, wp, m, h};
        CallHooks(WH_CALLWNDPROCRET, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwr), reinterpret_cast<LPARAM>(&cwr));
    }
    return r;
}

LRESULT SendW(HWND h, UINT m, WPARAM w, LPARAM l) { return SendInternal(h, m, w, l, /*argsUnicode=*/true); }
LRESULT SendA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendInternal(h, m, w, l, /*argsUnicode=*/false); }

}  // namespace winimpl

// For HWND_BROADCAST, the top-level list is copied under the lock and each window is then sent to
// without the lock; the result is always 0. A window destroyed in the meantime makes SendInternal
// return 0 for it.
static LRESULT SendMessageAny(HWND h, UINT m, WPARAM w, LPARAM l, bool unicode) {
    if (h == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            Lock lk(UserMutex());
            DesktopHandle();
            tops = TopLevels();
        }
        for (HWND t : tops) SendInternal(t, m, w, l, unicode);
        return 0;
    }
    return SendInternal(h, m, w, l, unicode);
}
LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageAny(h, m, w, l, /*unicode=*/false); }
LRESULT SendMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageAny(h, m, w, l, /*unicode=*/true); }

// Sends to this thread's windows run directly, with no timeout, and return 1. For other threads,
// SMTO_BLOCK makes the sender stop answering incoming sends while it waits. On timeout or a dead
// target it returns 0, with *result set to 0. A window that Find cannot resolve gives 0.
static LRESULT SendTimeoutAny(HWND h, UINT m, WPARAM w, LPARAM l, UINT flags, UINT timeout, DWORD_PTR* result,
                              bool unicode) {
    Lock lk(UserMutex());
    TWnd* wnd = Find(h);
    if (!wnd) return 0;
    if (wnd->ThreadId == GetCurrentThreadId()) {
        lk.unlock();
        LRESULT r = SendInternal(h, m, w, l, unicode);
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    bool ok = false;
    LRESULT r = SendCross(wnd, m, w, l, unicode, timeout, (flags & SMTO_BLOCK) != 0, &ok, lk);
    if (result) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
    return ok ? 1 : 0;
}
LRESULT SendMessageTimeoutA(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t, DWORD_PTR* r) {
    return SendTimeoutAny(h, m, w, l, f, t, r, /*unicode=*/false);
}
LRESULT SendMessageTimeoutW(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t, DWORD_PTR* r) {
    return SendTimeoutAny(h, m, w, l, f, t, r, /*unicode=*/true);
}

// On this thread the message runs synchronously. On another thread it is queued with Notify set
// and TRUE is returned at once. ReceiveSent handles it, and ReplyMessage refuses it because no
// sender waits.
static BOOL SendNotifyAny(HWND h, UINT m, WPARAM w, LPARAM l, bool unicode) {
    Lock lk(UserMutex());
    TWnd* wnd = Find(h);
    if (!wnd) return FALSE;
    if (wnd->ThreadId == GetCurrentThreadId()) {
        lk.unlock();
        SendInternal(h, m, w, l, unicode);
        return TRUE;
    }
    if (!wnd->Queue || wnd->Queue->Dead) return FALSE;
    auto s = std::make_shared<TSentMessage>();
    s->Hwnd = h;
    s->Message = m;
    s->WParam = w;
    s->LParam = l;
    s->Unicode = unicode;
    s->Notify = true;
    wnd->Queue->Sent.push_back(s);
    WakeAll();
    return TRUE;
}
BOOL SendNotifyMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendNotifyAny(h, m, w, l, /*unicode=*/false); }
BOOL SendNotifyMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return SendNotifyAny(h, m, w, l, /*unicode=*/true); }

// Looks only at the innermost message being received. It turns FALSE once ReplyMessage has
// answered that message. Same-thread sends never enter Receiving.
BOOL InSendMessage() {
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    return !q->Receiving.empty() && !q->Receiving.back()->Replied;
}
// For example, a cross-thread SendMessage answered early with ReplyMessage yields
// ISMEX_SEND|ISMEX_REPLIED. With nothing being received, the result is ISMEX_NOSEND.
DWORD InSendMessageEx(LPVOID) {
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    if (q->Receiving.empty()) return ISMEX_NOSEND;
    auto& s = q->Receiving.back();
    return (s->Notify ? ISMEX_NOTIFY : ISMEX_SEND) | (s->Replied ? ISMEX_REPLIED : 0);
}
// Sets Replied, so the sender's WaitForReply returns while the receiver's procedure keeps running.
// ReceiveSent later sees Replied and keeps r rather than the procedure's return value. Only one
// reply per message is accepted.
BOOL ReplyMessage(LRESULT r) {
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    if (q->Receiving.empty()) return FALSE;
    auto& s = q->Receiving.back();
    if (s->Replied || s->Notify) return FALSE;
    if (!s->Abandoned) s->Result = r;
    s->Replied = true;
    WakeAll();
    return TRUE;
}

// ---- Posting --------------------------------------------------------------
static BOOL PostAny(HWND h, UINT m, WPARAM w, LPARAM l) {
    // A null window posts a thread message to the calling thread. For HWND_BROADCAST, each
    // top-level window whose queue is still alive gets its own copy.
    if (!h) return PostThreadMessageW(GetCurrentThreadId(), m, w, l);
    Lock lk(UserMutex());
    if (h == HWND_BROADCAST) {
        DesktopHandle();
        for (HWND t : TopLevels())
            if (TWnd* tw = Find(t); tw && tw->Queue && !tw->Queue->Dead)
                PostToQueue(tw->Queue.get(), MSG{t, m, w, l, Tick(), {}}, /*input=*/false);
        return TRUE;
    }
    TWnd* wnd = Find(h);
    if (!wnd || !wnd->Queue || wnd->Queue->Dead) return FALSE;
    PostToQueue(wnd->Queue.get(), MSG{h, m, w, l, Tick(), {}}, /*input=*/false);
    return TRUE;
}
// Posting converts nothing, so the A and W forms are the same.
BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return PostAny(h, m, w, l); }
BOOL PostMessageW(HWND h, UINT m, WPARAM w, LPARAM l) { return PostAny(h, m, w, l); }

BOOL PostThreadMessageW(DWORD tid, UINT m, WPARAM w, LPARAM l) {
    // QueueOfThread takes UserMutex itself, so the lookup comes before lk is taken.
    auto q = QueueOfThread(tid);
    Lock lk(UserMutex());
    if (!q || q->Dead) return FALSE;
    PostToQueue(q.get(), MSG{nullptr, m, w, l, Tick(), {}}, /*input=*/false);
    return TRUE;
}
BOOL PostThreadMessageA(DWORD tid, UINT m, WPARAM w, LPARAM l) { return PostThreadMessageW(tid, m, w, l); }

// Quitting is a flag, not a queued message. PeekOnce reports WM_QUIT only after no posted message
// matches, and repeated calls keep only the last code.
void PostQuitMessage(int code) {
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    q->Quit = true;
    q->QuitCode = code;
    WakeAll();
}

// ---- Retrieval ------------------------------------------------------------
namespace {

// Applies a removed message to q->KeyState; double-clicks count as presses. For example, a
// VK_SHIFT message whose lParam byte at bits 16-23 equals VK_LSHIFT is recorded as VK_LSHIFT, and
// SetKeyState then updates VK_SHIFT from it. Any other byte leaves vk as it was.
void TrackKeyState(TThreadQueue* q, const MSG& m) {
    auto set = [&](int vk, bool down) { SetKeyState(q->KeyState, vk, down); };
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        int vk = static_cast<int>(m.wParam);
        if (vk == VK_PACKET) break;
        // A generic Shift, Ctrl or Alt names its side in the scan code.
        const int side = static_cast<int>((static_cast<DWORD>(m.lParam) >> 16) & 0xFF);
        if (vk != side && GenericKey(side) == vk) vk = side;
        set(vk, down);
        break;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: set(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK: set(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: case WM_NCMBUTTONUP: set(VK_MBUTTON, false); break;
    default: break;
    }
}

// Takes the state-only releases no input queued before them waits for.
void TakeReadyKeyStates(TThreadQueue* q) {
    // Walks from the front and stops at the first input message, applying and removing state-only
    // entries before it. For example, [posted, state-only up1, input, state-only up2] applies only
    // up1. up2 waits until the input is taken (see PeekOnce).
    for (auto it = q->Posted.begin(); it != q->Posted.end();) {
        if (it->Input) return;
        if (!it->KeyStateOnly) {
            ++it;
            continue;
        }
        TrackKeyState(q, it->Msg);
        it = q->Posted.erase(it);
    }
}

// The earliest Due among timers the filter accepts. It is UINT64_MAX when there are none or when
// the range excludes WM_TIMER.
uint64_t NextTimerDue(TThreadQueue* q, HWND filter = nullptr, UINT lo = 0, UINT hi = 0) {
    uint64_t due = UINT64_MAX;
    if (!RangeMatches(WM_TIMER, lo, hi)) return due;
    for (auto& t : q->Timers)
        if (WindowMatches(t.Hwnd, filter)) due = std::min(due, t.Due);
    return due;
}

enum class TPeek { Got, None };

// One pass over the queue in priority order. Lock must not be held.
TPeek PeekOnce(TThreadQueue* q, MSG* out, HWND filter, UINT lo, UINT hi, UINT flags) {
    bool remove = (flags & PM_REMOVE) != 0;
    ReceiveSent();
    ProcessRawInput();
    CheckHover();
    Lock lk(UserMutex());
    TakeReadyKeyStates(q);
    for (auto it = q->Posted.begin(); it != q->Posted.end(); ++it) {
        if (it->KeyStateOnly || !RangeMatches(it->Msg.message, lo, hi) || !WindowMatches(it->Msg.hwnd, filter))
            continue;
        *out = it->Msg;
        const bool input = it->Input;
        if (remove) q->Posted.erase(it);
        // The message time and position are updated even when the message is only peeked.
        q->MsgTime = out->time;
        q->MsgPos = out->pt;
        if (remove) TrackKeyState(q, *out);
        if (remove && input) TakeReadyKeyStates(q);
        return TPeek::Got;
    }
    if (q->Quit && RangeMatches(WM_QUIT, lo, hi)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->QuitCode), 0, Tick(), q->MsgPos};
        if (remove) q->Quit = false;
        return TPeek::Got;
    }
    if (RangeMatches(WM_PAINT, lo, hi)) {
        HWND p = NextWindowToPaint(q, filter);
        // Paint is never removed here: the window keeps coming back for as long as
        // NextWindowToPaint returns it.
        if (p) {
            *out = MSG{p, WM_PAINT, 0, 0, Tick(), q->MsgPos};
            return TPeek::Got;
        }
    }
    if (RangeMatches(WM_TIMER, lo, hi)) {
        uint64_t now = NowMs();
        TTimer* best = nullptr;
        for (auto& t : q->Timers)
            if (t.Due <= now && WindowMatches(t.Hwnd, filter) && (!best || t.Due < best->Due)) best = &t;
        if (best) {
            *out = MSG{best->Hwnd, WM_TIMER, best->Id, reinterpret_cast<LPARAM>(best->Proc), Tick(), q->MsgPos};
            // Rescheduling counts from now, not from the old due time, so missed periods merge
            // into one WM_TIMER. For example, interval 100, due 1000, taken at 1350 gives the next
            // due time 1450.
            if (remove) best->Due = now + best->Interval;
            q->MsgTime = out->time;
            return TPeek::Got;
        }
    }
    return TPeek::None;
}

// Tests only the mask's categories, ignoring any window or range filter. A timer counts once its
// due time has passed.
bool HasWork(TThreadQueue* q, DWORD mask) {
    if ((mask & QS_SENDMESSAGE) && !q->Sent.empty()) return true;
    if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_INPUT)) && (!q->Posted.empty() || q->Quit)) return true;
    if ((mask & QS_TIMER) && NextTimerDue(q) <= NowMs()) return true;
    if ((mask & QS_PAINT) && NextWindowToPaint(q, /*filter=*/nullptr)) return true;
    return false;
}

// Sleeps until the queue may have something for the filter (or Deadline). Lock held.
void SleepForWork(TThreadQueue* q, Lock& lk, uint64_t deadline, HWND filter = nullptr, UINT lo = 0, UINT hi = 0) {
    // Wakes at the earliest of the matching timer, hover, the deadline, or 1000 ms. If one of them
    // is already due it returns at once, and the caller's loop looks again.
    uint64_t due = std::min({NextTimerDue(q, filter, lo, hi), NextHoverDue(), deadline});
    uint64_t now = NowMs();
    if (due <= now) return;
    uint64_t wait = std::min<uint64_t>(due - now, 1000);
    UserWake().wait_for(lk, std::chrono::milliseconds(wait));
}

// The thread has nothing to handle: the screen shows what was drawn.
void QueueIdle() {
    // Runs whenever a pass finds nothing for the thread.
    if (TScreen* s = ScreenIfOpen()) s->Idle();
}

// The GETMESSAGE hook gets PM_REMOVE's bit as wParam and may change *m before the caller sees it.
// With nothing found, the screen is idled and FALSE is returned.
BOOL PeekAny(LPMSG m, HWND filter, UINT lo, UINT hi, UINT flags) {
    if (!m) return FALSE;
    TThreadQueue* q = CurrentQueue();
    if (PeekOnce(q, m, filter, lo, hi, flags) == TPeek::None) {
        QueueIdle();
        return FALSE;
    }
    if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(m),
                  reinterpret_cast<LPARAM>(m));
    return TRUE;
}

BOOL GetAny(LPMSG m, HWND filter, UINT lo, UINT hi) {
    // Returns -1 for a null MSG or for a filter that is neither -1 nor an existing window.
    if (!m) return -1;
    if (filter && filter != reinterpret_cast<HWND>(-1) && !IsWindow(filter)) return -1;
    TThreadQueue* q = CurrentQueue();
    for (;;) {
        // The wake count is taken before the pass. A wake between PeekOnce and the lock then
        // changes the count, and the loop retries instead of sleeping past the event.
        uint64_t seen = WakeCount();
        if (PeekOnce(q, m, filter, lo, hi, PM_REMOVE) == TPeek::Got) break;
        QueueIdle();
        Lock lk(UserMutex());
        if (WakeCount() != seen || !q->Sent.empty()) continue;  // something arrived meanwhile
        SleepForWork(q, lk, UINT64_MAX, filter, lo, hi);
    }
    if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(m), reinterpret_cast<LPARAM>(m));
    // WM_QUIT gives FALSE. Because the message was removed, the quit flag is already cleared.
    return m->message == WM_QUIT ? FALSE : TRUE;
}

}  // namespace

namespace winimpl {
// Left and right Shift, Ctrl and Alt map to their generic keys; every other key maps to itself.
int GenericKey(int vk) {
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// Bit 0x80 means down, and bit 0x01 flips on each up-to-down change but not on repeats. For
// example, from 0x00: down gives 0x81, a repeated down stays 0x81, up gives 0x01, and down again
// gives 0x80.
void SetKeyState(BYTE* state, int vk, bool down) {
    auto set = [&](int k, bool d) {
        BYTE& b = state[k & 0xFF];
        if (d) {
            if (!(b & 0x80)) b ^= 0x01;
            b |= 0x80;
        } else {
            b &= ~0x80;
        }
    };
    set(vk, down);
    // The generic key stays down while either side is down. For example, press LSHIFT, press
    // RSHIFT, release LSHIFT: VK_SHIFT stays down because RSHIFT's byte still has 0x80.
    const int generic = GenericKey(vk);
    // VK_LSHIFT/VK_RSHIFT, VK_LCONTROL/VK_RCONTROL and VK_LMENU/VK_RMENU are pairs.
    if (generic != vk) set(generic, down || (state[(vk ^ 1) & 0xFF] & 0x80));
}

void PostKeyStateRelease(TThreadQueue* q, UINT UpMsg, WPARAM Key) {
    // The release is appended at the back and applied at once unless an input message ahead of it
    // is still queued. In that case it waits until that input is taken.
    TQueuedMessage m{MSG{nullptr, UpMsg, Key, 0, Tick(), {}}, /*Input=*/false, /*KeyStateOnly=*/true};
    q->Posted.push_back(m);
    TakeReadyKeyStates(q);
}
}  // namespace winimpl

BOOL PeekMessageA(LPMSG m, HWND h, UINT lo, UINT hi, UINT f) { return PeekAny(m, h, lo, hi, f); }
BOOL PeekMessageW(LPMSG m, HWND h, UINT lo, UINT hi, UINT f) { return PeekAny(m, h, lo, hi, f); }
BOOL GetMessageA(LPMSG m, HWND h, UINT lo, UINT hi) { return GetAny(m, h, lo, hi); }
BOOL GetMessageW(LPMSG m, HWND h, UINT lo, UINT hi) { return GetAny(m, h, lo, hi); }

// Answers sent messages on every pass and returns TRUE once anything of QS_ALLEVENTS is present,
// including messages that were already queued before the call.
BOOL WaitMessage() {
    TThreadQueue* q = CurrentQueue();
    for (;;) {
        uint64_t seen = WakeCount();
        ReceiveSent();
        ProcessRawInput();
        CheckHover();
        QueueIdle();
        Lock lk(UserMutex());
        if (HasWork(q, QS_ALLEVENTS)) return TRUE;
        if (WakeCount() != seen || !q->Sent.empty()) continue;
        SleepForWork(q, lk, UINT64_MAX);
    }
}

// Both halves of the result carry the same current bits. For example, one posted message and a due
// timer, with QS_ALLEVENTS, set QS_POSTMESSAGE, QS_ALLPOSTMESSAGE and QS_TIMER in each half. Input
// outside the key range that is not a mouse move counts as a mouse button. State-only entries are
// not counted.
DWORD GetQueueStatus(UINT flags) {
    TThreadQueue* q = CurrentQueue();
    ProcessRawInput();
    Lock lk(UserMutex());
    DWORD s = 0;
    if (!q->Sent.empty()) s |= QS_SENDMESSAGE;
    for (auto& m : q->Posted) {
        if (m.KeyStateOnly) continue;
        if (!m.Input) s |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        else if (m.Msg.message >= WM_KEYFIRST && m.Msg.message <= WM_KEYLAST) s |= QS_KEY;
        else if (m.Msg.message == WM_MOUSEMOVE || m.Msg.message == WM_NCMOUSEMOVE) s |= QS_MOUSEMOVE;
        else s |= QS_MOUSEBUTTON;
    }
    if (q->Quit) s |= QS_POSTMESSAGE;
    if (NextTimerDue(q) <= NowMs()) s |= QS_TIMER;
    if (NextWindowToPaint(q, /*filter=*/nullptr)) s |= QS_PAINT;
    s &= flags;
    return (s << 16) | s;
}
// Reads only the low word, where GetQueueStatus puts the current bits.
BOOL GetInputState() { return (GetQueueStatus(QS_INPUT) & 0xFFFF) != 0; }

DWORD GetMessageTime() {
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    // PeekOnce sets this time for posted messages and timers, but not for paint or quit.
    return q->MsgTime;
}
DWORD GetMessagePos() {
    TThreadQueue* q = CurrentQueue();
    Lock lk(UserMutex());
    // Each coordinate is cut to 16 bits. For example, x=-5, y=10 gives low word 0xFFFB and high
    // word 0x000A.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(q->MsgPos.x), static_cast<WORD>(q->MsgPos.y)));
}
LPARAM GetMessageExtraInfo() { return 0; }
DWORD WinTickCount() { return Tick(); }

static LRESULT DispatchAny(const MSG* m, bool unicode) {
    if (!m) return 0;
    // A WM_TIMER carrying a procedure calls it directly, with the current tick as its last
    // argument, instead of the window procedure.
    if (m->message == WM_TIMER && m->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(m->lParam);
        bool known = false;
        {
            TThreadQueue* q = CurrentQueue();
            Lock lk(UserMutex());
            for (auto& t : q->Timers)
                if (t.Proc == proc) known = true;
        }
        if (!known) return 0;  // a forged timer procedure is never called
        proc(m->hwnd, WM_TIMER, m->wParam, Tick());
        return 0;
    }
    // Messages with no window, or for a window of another thread, are not dispatched and give 0.
    // The procedure is read under the lock and called without it, so it may re-enter this code.
    if (!m->hwnd) return 0;
    WNDPROC proc;
    bool procUni;
    {
        Lock lk(UserMutex());
        TWnd* w = Find(m->hwnd);
        if (!w || w->ThreadId != GetCurrentThreadId()) return 0;
        proc = w->Proc;
        procUni = w->Unicode;
    }
    return CallProc(proc, procUni, unicode, m->hwnd, m->message, m->wParam, m->lParam);
}
LRESULT DispatchMessageA(const MSG* m) { return DispatchAny(m, /*unicode=*/false); }
LRESULT DispatchMessageW(const MSG* m) { return DispatchAny(m, /*unicode=*/true); }

// ---- Timers ---------------------------------------------------------------
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
    static UINT_PTR nextThreadTimer = 0x7FF0;
    // For example, a requested 0 ms becomes 10 ms.
    ms = std::max<UINT>(ms, 10);  // the shortest interval
    std::shared_ptr<TThreadQueue> q;
    Lock lk(UserMutex());
    // A window timer goes on the queue of the window's thread. Find fails for an unknown window,
    // giving 0.
    if (h) {
        TWnd* w = Find(h);
        if (!w || !w->Queue) return 0;
        q = w->Queue;
    } else {
        // The lock is dropped around CurrentQueueShared because it takes UserMutex itself when it
        // creates a queue.
        lk.unlock();
        q = CurrentQueueShared();
        lk.lock();
        // An existing thread timer with this id is reset in place. An id with no matching thread
        // timer is replaced by a fresh one from the counter, which is shared by all threads and
        // advanced under the lock.
        if (id) {
            for (auto& t : q->Timers)
                if (!t.Hwnd && t.Id == id) {
                    t.Interval = ms;
                    t.Proc = proc;
                    t.Due = NowMs() + ms;
                    return id;
                }
        }
        id = ++nextThreadTimer;
    }
    // Setting the same window and id again replaces the interval and procedure and restarts the
    // countdown; it does not add a second timer.
    for (auto& t : q->Timers)
        if (t.Hwnd == h && t.Id == id) {
            t.Interval = ms;
            t.Proc = proc;
            t.Due = NowMs() + ms;
            WakeAll();
            return id;
        }
    q->Timers.push_back(TTimer{h, id, ms, proc, NowMs() + ms});
    WakeAll();
    return h ? (id ? id : 1) : id;
}

// Finds the queue the same way SetTimer does and returns TRUE only if a matching timer was
// removed. An unknown window, or no queue, gives FALSE.
BOOL KillTimer(HWND h, UINT_PTR id) {
    std::shared_ptr<TThreadQueue> q;
    Lock lk(UserMutex());
    if (h) {
        TWnd* w = Find(h);
        if (!w) return FALSE;
        q = w->Queue;
    } else {
        lk.unlock();
        q = CurrentQueueShared();
        lk.lock();
    }
    if (!q) return FALSE;
    auto before = q->Timers.size();
    q->Timers.erase(std::remove_if(q->Timers.begin(), q->Timers.end(),
                                   [&](const TTimer& t) { return t.Hwnd == h && t.Id == id; }),
                    q->Timers.end());
    // A WM_TIMER already taken stays; none is made for the killed timer again.
    q->Posted.erase(std::remove_if(q->Posted.begin(), q->Posted.end(),
                                   [&](const TQueuedMessage& m) {
                                       return m.Msg.message == WM_TIMER && m.Msg.hwnd == h && m.Msg.wParam == id;
                                   }),
                    q->Posted.end());
    return q->Timers.size() != before;
}

// ---- Waiting on kernel handles --------------------------------------------
DWORD MsgWaitForMultipleObjectsEx(DWORD n, const HANDLE* handles, DWORD ms, DWORD mask, DWORD flags) {
    // More than 63 handles, a null array with n nonzero, or any handle LookupKernelObject cannot
    // resolve fails the whole call before any waiting begins.
    if (n > 63 || (n && !handles)) return WAIT_FAILED;
    std::vector<std::shared_ptr<TKernelObject>> objects;
    for (DWORD i = 0; i < n; ++i) {
        auto o = LookupKernelObject(handles[i]);
        if (!o) return WAIT_FAILED;
        objects.push_back(std::move(o));
    }
    bool waitAll = (flags & MWMO_WAITALL) != 0;
    TThreadQueue* q = CurrentQueue();
    uint64_t deadline = ms == INFINITE ? UINT64_MAX : NowMs() + ms;
    for (;;) {
        uint64_t seen = WakeCount();
        ReceiveSent();
        if (n) {
            // Each object is polled with a zero wait. With MWMO_WAITALL, every object must be
            // signalled in the same pass. Otherwise the lowest signalled index wins, so objects 1
            // and 3 signalled give WAIT_OBJECT_0+1.
            DWORD signalled = 0, first = n;
            for (DWORD i = 0; i < n; ++i) {
                DWORD r = objects[i]->Wait(0);
                if (r == WAIT_FAILED) return WAIT_FAILED;
                if (r == WAIT_OBJECT_0) {
                    ++signalled;
                    if (first == n) first = i;
                }
            }
            if (waitAll ? signalled == n : first < n) return WAIT_OBJECT_0 + (waitAll ? 0 : first);
        }
        ProcessRawInput();
        CheckHover();
        QueueIdle();
        Lock lk(UserMutex());
        // Sent messages are answered by ReceiveSent here rather than reported, so QS_SENDMESSAGE
        // is removed from the test. Queue work the mask covers returns WAIT_OBJECT_0+n.
        if (HasWork(q, mask & ~QS_SENDMESSAGE)) return WAIT_OBJECT_0 + n;
        if (!q->Sent.empty() || WakeCount() != seen) continue;
        uint64_t now = NowMs();
        if (now >= deadline) return WAIT_TIMEOUT;
        // Kernel objects do not wake us: look at them again every few milliseconds.
        uint64_t slice = n ? 5 : 1000;
        // For example, ms=20 with one handle rechecks the object about every 5 ms, and gives
        // WAIT_TIMEOUT once 20 ms have passed with nothing signalled.
        uint64_t due = std::min({deadline, NextTimerDue(q), NextHoverDue(), now + slice});
        if (due > now) UserWake().wait_for(lk, std::chrono::milliseconds(due - now));
    }
}
DWORD MsgWaitForMultipleObjects(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD mask) {
    // A nonzero waitAll becomes MWMO_WAITALL; no other flag is passed.
    return MsgWaitForMultipleObjectsEx(n, handles, ms, mask, waitAll ? MWMO_WAITALL : 0);
}
