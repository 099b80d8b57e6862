const http = require('http');
const { connect } = require('./db');
const catalog = require('./catalog');
const orders = require('./orders');

async function main() {
  await connect();
  await catalog.ensureIndexes();
  orders.watchNewOrders((order) => console.log('new order', order._id));

  http
    .createServer(async (req, res) => {
      const url = new URL(req.url, 'http://localhost');
      if (url.pathname === '/summary') {
        res.end(JSON.stringify(await catalog.storefrontSummary()));
      } else if (url.pathname === '/orders') {
        res.end(JSON.stringify(await orders.openOrders(url.searchParams.get('customer'))));
      } else {
        res.statusCode = 404;
        res.end();
      }
    })
    .listen(3000);
}

main();
