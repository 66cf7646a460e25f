// Play online: open a table on the server that serves this page, or sit
// down at the table of a link (?table=CODE). The page keeps the WebSocket;
// the game (app/web_online.cpp) gets every message and sends its seat's keys
// through it. A seat's secret stays in this browser's local storage, so the
// link opened again takes the seat back. Servers that share their tables
// name each other (in the welcome and in "servers" messages): a lost
// server's table is sought at the next of them. See docs/online.md.
(function () {
  const query = new URLSearchParams(location.search);
  const table = query.get('table');
  const online = (Module.online = {state: 'none', sent: 0});
  const servers = [location.host];   // this page's server first
  let current = 0;
  const wsUrl = (host) => (location.protocol === 'https:' ? 'wss://' : 'ws://') + host + '/ws';
  function learn(named) {
    for (const host of Array.isArray(named) ? named : [])
      if (typeof host === 'string' && !servers.includes(host) && servers.length < 16) servers.push(host);
  }
  const header = document.querySelector('header');
  const notice = (text) => Module.setNotice && Module.setNotice(text);
  let socket = null, queue = [], closed = false, hello = null, backoff = 250, left = false;

  function el(tag, attributes, ...children) {
    const e = document.createElement(tag);
    Object.assign(e, attributes || {});
    for (const c of children) e.append(c);
    return e;
  }

  // The forms sit in the header, in the page's colours.
  const style = el('style', {textContent:
    // Laid over the header's right end: the header (and so the canvas) keeps its size.
    'header{position:relative}' +
    '#online{position:absolute;right:12px;top:0;bottom:0;display:flex;align-items:center;font-size:13px;line-height:1}' +
    '#online button,#online input,#online select{font:inherit;background:#000000;color:#FFFF55;' +
    'border:1px solid #55FFFF;margin:0 0.3em;padding:0 0.4em}' +
    '#online label{color:#FFFFFF;margin-left:0.6em}' +
    '#online .link{color:#55FFFF;margin:0 0.5em}'});
  document.head.append(style);
  const bar = el('span', {id: 'online'});
  if (header) header.append(bar);

  function stored(code) {
    try { return JSON.parse(localStorage.getItem('zabro-table-' + code) || 'null'); } catch (e) { return null; }
  }
  function store(code, seat, cred) {
    try { localStorage.setItem('zabro-table-' + code, JSON.stringify({seat: seat, cred: cred})); } catch (e) {}
  }

  function deliver(text) {
    if (online.state === 'playing') Module.ccall('zabro_online_receive', null, ['string'], [text]);
    else queue.push(text);
  }

  // Opens the socket and says hello; onWelcome gets the welcome.
  function connect(message, onWelcome) {
    hello = message;
    socket = new WebSocket(wsUrl(servers[current]));
    closed = false;
    socket.onopen = () => {
      backoff = 250;
      if (online.state === 'playing') notice('');
      socket.send(JSON.stringify(hello));
    };
    socket.onmessage = (event) => {
      const data = JSON.parse(event.data);
      if (data.t === 'welcome' || data.t === 'servers') learn(data.servers);
      if (data.t === 'servers') return;
      if (data.t === 'welcome' && onWelcome) {
        const first = onWelcome;
        onWelcome = null;
        first(data);
        return;
      }
      if (data.t === 'refused' && online.state !== 'playing') {
        notice('The server refused: ' + data.reason);
        return;
      }
      if (data.t === 'refused') notice('Refused: ' + data.reason);
      deliver(event.data);
    };
    socket.onclose = () => {
      closed = true;
      if (left) {
        notice('You left the table: the computer plays your seat until you open its link again.');
        return;
      }
      notice('The server cannot be reached at ' + servers[current] + (online.state === 'playing' ? '; trying again' : ''));
      if (online.state === 'playing') {
        current = (current + 1) % servers.length;   // the next server, should there be others
        setTimeout(() => connect(hello, null), backoff);
        backoff = Math.min(backoff * 2, 4000);
      }
    };
  }

  Module.onlineSend = (text) => {
    if (socket && socket.readyState === 1) socket.send(text), online.sent++;
  };
  Module.onlineClosed = () => closed && !(socket && socket.readyState === 0);
  Module.onlineReconnect = (text) => {
    if (left || (socket && socket.readyState <= 1)) return;
    connect(JSON.parse(text), null);
  };

  // The program may still be loading when the welcome comes.
  let ready = false;
  const whenReady = [];
  const before = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    if (before) before();
    ready = true;
    for (const f of whenReady.splice(0)) f();
  };

  function start(welcome, opened) {
    if (!ready) {
      whenReady.push(() => start(welcome, opened));
      return;
    }
    if (welcome.cred) store(welcome.table, welcome.seat, welcome.cred);
    const seat = stored(welcome.table);
    online.table = welcome.table;
    online.seat = welcome.seat;
    // Coming back after a drop is a rejoin with the seat's secret (or a watch).
    hello = seat && welcome.seat > 0 ? {t: 'rejoin', table: welcome.table, seat: welcome.seat, cred: seat.cred}
                                     : {t: 'watch', table: welcome.table};
    history.replaceState(null, '', '?table=' + welcome.table);
    showLink(welcome.table);
    online.state = 'playing';
    Module.callMain(['--online', welcome.table, String(welcome.seat), seat ? seat.cred : '', opened ? 'open' : 'join']);
    for (const text of queue.splice(0)) deliver(text);
    document.getElementById('canvas').focus();
  }

  function showLink(code) {
    const link = location.origin + location.pathname + '?table=' + code;
    const copy = el('button', {type: 'button', textContent: 'Copy link'});
    copy.onclick = () => {
      if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
      copy.textContent = 'Copied';
    };
    // Leaving gives the seat to the computer at once; the link takes it back.
    const leave = el('button', {type: 'button', id: 'leave', textContent: 'Leave'});
    leave.onclick = () => {
      left = true;
      if (socket && socket.readyState === 1) socket.send(JSON.stringify({t: 'leave'}));
      if (socket) socket.close();
      leave.disabled = true;
    };
    bar.replaceChildren(el('span', {className: 'link', textContent: link}), copy, leave);
  }

  function field(label, input) {
    return el('label', {}, label + ' ', input);
  }

  function openForm() {
    const name = el('input', {name: 'name', size: 10, maxLength: 10, required: true});
    const seats = el('select', {name: 'seats'}, ...['2', '3', '4'].map((v) => el('option', {value: v, textContent: v})));
    const computer = el('select', {name: 'computer'}, ...['0', '1', '2', '3'].map((v) => el('option', {value: v, textContent: v})));
    const level = el('select', {name: 'level'}, el('option', {value: 'normal', textContent: 'normal'}),
                     el('option', {value: 'easy', textContent: 'easy'}));
    const slides = el('input', {type: 'checkbox', name: 'slides', checked: true});
    const fast = el('input', {type: 'checkbox', name: 'fast', checked: true});
    const form = el('form', {id: 'open-form'}, field('Name', name), field('Seats', seats), field('Computer', computer),
                    field('Level', level), field('Slides', slides), field('Fast', fast),
                    el('button', {type: 'submit', textContent: 'Open table'}));
    form.onsubmit = (event) => {
      event.preventDefault();
      connect({t: 'open', name: name.value.trim(), seats: +seats.value, computer: +computer.value,
               level: level.value, slides: slides.checked, fast: fast.checked}, (welcome) => start(welcome, true));
    };
    bar.replaceChildren(form);
    name.focus();
  }

  function joinForm(code) {
    const name = el('input', {name: 'name', size: 10, maxLength: 10, required: true});
    const join = el('button', {type: 'submit', textContent: 'Join'});
    const watch = el('button', {type: 'button', textContent: 'Watch'});
    const form = el('form', {id: 'join-form'}, field('Your name', name), join, watch);
    form.onsubmit = (event) => {
      event.preventDefault();
      connect({t: 'join', table: code, name: name.value.trim()}, (welcome) => start(welcome, false));
    };
    watch.onclick = () => connect({t: 'watch', table: code}, (welcome) => start(welcome, false));
    bar.replaceChildren(form);
    name.focus();
  }

  if (typeof WebSocket !== 'function') return;
  if (table) {
    // The game waits for the table: the page's own game does not start.
    Module.noInitialRun = true;
    const seat = stored(table);
    if (seat) connect({t: 'rejoin', table: table, seat: seat.seat, cred: seat.cred}, (welcome) => start(welcome, false));
    else joinForm(table);
  } else {
    const button = el('button', {type: 'button', textContent: 'Play online'});
    button.onclick = () => {
      // The game at this keyboard keeps its journal; the page starts again for the table.
      if (Module.calledRun) location.search = '?open=1';
      else openForm();
    };
    bar.replaceChildren(button);
    if (query.get('open') === '1') {
      Module.noInitialRun = true;
      openForm();
    }
  }
})();
