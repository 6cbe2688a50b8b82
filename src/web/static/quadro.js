// Keeps the page current without a reload: every second it asks the
// server for the data's version (answered from memory), and when it changed
// fetches this same page again and puts its <main> in place of this one. The
// server escapes every text; nothing here builds markup from data.
(function () {
  'use strict';
  var main = document.getElementById('conteudo');
  var aviso = document.getElementById('aviso');
  if (!main) return;
  var versao = main.getAttribute('data-versao');
  var intervalo = 1000;

  function sinal(texto) {
    if (aviso) aviso.textContent = texto;
  }

  function atualizar() {
    return fetch(window.location.href, { cache: 'no-store', credentials: 'same-origin' })
      .then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.text();
      })
      .then(function (texto) {
        var doc = new DOMParser().parseFromString(texto, 'text/html');
        var novo = doc.getElementById('conteudo');
        if (!novo) return;
        main.replaceChildren.apply(main, Array.prototype.slice.call(novo.childNodes));
        versao = novo.getAttribute('data-versao');
        main.setAttribute('data-versao', versao);
      });
  }

  function verificar() {
    fetch('/api/versao', { cache: 'no-store', credentials: 'same-origin' })
      .then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.json();
      })
      .then(function (j) {
        sinal('');
        if (String(j.versao) !== versao) return atualizar();
      })
      .catch(function () {
        sinal('Sem conexão com o servidor');
      })
      .then(function () {
        window.setTimeout(verificar, intervalo);
      });
  }

  window.setTimeout(verificar, intervalo);
})();
