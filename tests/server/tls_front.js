'use strict';
// A server behind https, as a real one sits, made on loopback for a test: a
// certificate authority of the test's own (openssl), a certificate it signs
// for the names asked, and a TLS terminator (node's tls) that pipes each
// connection to korvalix-server's plain port.
const { execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const tls = require('tls');

// A new authority in a folder of its own: ca.pem (what a client trusts
// through SSL_CERT_FILE) and issue(names), which signs a server certificate
// for names such as ['IP:127.0.0.1', 'DNS:localhost'] and returns {key, cert}.
function testAuthority() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvalix-tls-'));
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  const ecKey = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ecKey, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Korvalix test authority',
          '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  let issued = 0;
  return {
    caFile: path.join(dir, 'ca.pem'),
    issue(names) {
      const name = `server${++issued}`;
      fs.writeFileSync(path.join(dir, `${name}.ext`),
                       `subjectAltName=${names.join(',')}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
      openssl('req', ...ecKey, '-keyout', `${name}.key`, '-out', `${name}.csr`, '-subj', `/CN=${names[0].replace(/^\w+:/, '')}`);
      openssl('x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
              '-out', `${name}.pem`, '-days', '2', '-extfile', `${name}.ext`);
      return { key: fs.readFileSync(path.join(dir, `${name}.key`)), cert: fs.readFileSync(path.join(dir, `${name}.pem`)) };
    },
    remove() { fs.rmSync(dir, { recursive: true, force: true }); },
  };
}

// TLS on a free port of loopback in front of the plain server at `target`
// (its http:// URL), with `credentials` from issue(). Resolves with its port
// and close().
function tlsFront(target, credentials) {
  const { hostname, port } = new URL(target);
  const sockets = new Set();
  const front = tls.createServer(credentials, (client) => {
    const server = net.connect(Number(port), hostname);
    for (const socket of [client, server]) {
      sockets.add(socket);
      socket.on('error', () => { client.destroy(); server.destroy(); });
      socket.on('close', () => sockets.delete(socket));
    }
    client.pipe(server).pipe(client);
  });
  // A refused handshake (the client did not trust us) is the client's to tell.
  front.on('tlsClientError', () => {});
  return new Promise((resolve) => front.listen(0, '127.0.0.1', () => resolve({
    port: front.address().port,
    close: () => new Promise((done) => {
      for (const socket of sockets) socket.destroy();
      front.close(done);
    }),
  })));
}

module.exports = { testAuthority, tlsFront };
